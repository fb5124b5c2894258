// Revocation on authenticated evidence, on a chain as qualified certificates have it: the
// root in the trust folder, an intermediate carried only in the signature, leaves under it;
// an OCSP responder and revocation lists on 127.0.0.1, genuine, forged by another key, stale.
#include <gtest/gtest.h>
#include <openssl/ocsp.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "TestPki.h"
#include "signature/uRevocation.h"
#include "signature/uSignature.h"
#include "support/TestSupport.h"
#include "support/TreeOnlyDocument.h"

namespace velnor {
namespace {

using testpki::TPkiIdentity;
using testpki::TTestPki;

using testpki::Issue;
using testpki::TSpec;
using testpki::TAnswerKind;
using testpki::OcspAnswer;

// Built once: key generation is slow.
struct TChainPki {
  TPkiIdentity qualifiedCa;   // by root, carried only in signatures; its list by root is empty
  TPkiIdentity revokedCa;     // by root, on root's list
  TPkiIdentity offlineCa;     // by root, its list's address answers nothing
  TPkiIdentity responder;     // delegated OCSP responder of qualifiedCa
  TPkiIdentity foreignResponder;  // OCSPSigning, but certified by another CA
  TPkiIdentity ocspGood, ocspRevoked, crlGood, crlRevoked, forgedCrl, forgedOcsp, staleOcsp;
  TPkiIdentity underRevokedCa, underOfflineCa;
  std::string ocspPath = "/chain/ocsp";

  TChainPki() {
    TTestPki& pki = TTestPki::Get();
    auto& server = pki.server;
    const std::string rootList = server.Url("/chain/root.crl");
    const std::string caList = server.Url("/chain/qca.crl");
    qualifiedCa = Issue({"Velnor Test Qualified CA", 0x501, true, rootList}, pki.root);
    revokedCa = Issue({"Velnor Revoked CA", 0x502, true, rootList}, pki.root);
    offlineCa = Issue({"Velnor Offline CA", 0x503, true, pki.deadUrl}, pki.root);
    responder = Issue({"Velnor Test OCSP", 0x510, false, "", "", true}, qualifiedCa);
    foreignResponder = Issue({"Velnor Test OCSP", 0x511, false, "", "", true}, pki.otherCa);
    const std::string ocsp = server.Url(ocspPath);
    ocspGood = Issue({"Velnor OCSP Signer", 0x520, false, caList, ocsp}, qualifiedCa);
    ocspRevoked = Issue({"Velnor OCSP Revoked", 0x521, false, caList, ocsp}, qualifiedCa);
    crlGood = Issue({"Velnor List Signer", 0x522, false, caList}, qualifiedCa);
    crlRevoked = Issue({"Velnor List Revoked", 0x523, false, caList}, qualifiedCa);
    forgedCrl = Issue({"Velnor Forged List", 0x524, false, server.Url("/chain/forged.crl")}, qualifiedCa);
    forgedOcsp = Issue({"Velnor Forged OCSP", 0x525, false, "", server.Url("/chain/ocsp-forged")}, qualifiedCa);
    staleOcsp = Issue({"Velnor Stale OCSP", 0x526, false, "", server.Url("/chain/ocsp-stale")}, qualifiedCa);
    underRevokedCa = Issue({"Velnor Under Revoked CA", 0x530, false}, revokedCa);
    underOfflineCa = Issue({"Velnor Under Offline CA", 0x531, false}, offlineCa);

    server.Serve("/chain/root.crl", testpki::ListDer(pki.root, pki.root, {0x502}));
    const std::vector<long> revoked{0x521, 0x523, 0x524, 0x525, 0x526};
    server.Serve("/chain/qca.crl", testpki::ListDer(qualifiedCa, qualifiedCa, revoked));
    // In the intermediate's name, listing nobody, signed by another key.
    server.Serve("/chain/forged.crl", testpki::ListDer(qualifiedCa, pki.otherCa, {}));
    server.Handle(ocspPath, [this, revoked](const std::string& body) {
      return OcspAnswer(body, responder, revoked, TAnswerKind::genuine);
    });
    server.Handle("/chain/ocsp-forged", [this, revoked](const std::string& body) {
      return OcspAnswer(body, foreignResponder, revoked, TAnswerKind::forged);
    });
    server.Handle("/chain/ocsp-stale", [this, revoked](const std::string& body) {
      return OcspAnswer(body, responder, revoked, TAnswerKind::stale);
    });
  }
};

TChainPki& Chain() {
  static TChainPki chain;
  return chain;
}

class RevocationTest : public ::testing::Test {
 protected:
  RevocationTest()
      : tmp_("TMPDIR", tmpDir_.Path()), cache_("XDG_CACHE_HOME", cacheDir_.Path()) {}

  std::unique_ptr<TISDocSignatures> Load(const TPkiIdentity& signer, const TPkiIdentity& carried) {
    testpki::TSignOptions options;
    options.carry = {&carried};
    const std::string xml = TTestPki::Get().Sign(testpki::InvoiceXml(), signer, options);
    auto signatures = std::make_unique<TISDocSignatures>(context_);
    signatures->SetDocument(std::make_shared<test::TTreeOnlyDocument>(xml));
    return signatures;
  }

  TChainPki& chain_ = Chain();  // first: the PKI sets the environment it is made in
  test::TempDir tmpDir_, cacheDir_;
  test::ScopedEnv tmp_, cache_;
  std::shared_ptr<test::TestContext> context_ = test::TestContext::Create();
};

struct TChainCase {
  const char* name;
  TPkiIdentity TChainPki::*signer;
  TPkiIdentity TChainPki::*carried;
  int status;
  int result;
  bool ocsp;
};

class RevocationChain : public RevocationTest, public ::testing::WithParamInterface<TChainCase> {};

TEST_P(RevocationChain, VerdictOnAuthenticatedEvidence) {
  const TChainCase& c = GetParam();
  auto signatures = Load(Chain().*c.signer, Chain().*c.carried);
  TISDocSignature* s = signatures->Get(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Status(), c.status) << s->CRL().StatusText();
  EXPECT_EQ(s->CRL().Result(), c.result) << s->CRL().StatusText();
  EXPECT_EQ(s->CRL().FromOcsp(), c.ocsp);
  EXPECT_TRUE(s->CRL().ChainAnchored());
}

INSTANTIATE_TEST_SUITE_P(
    Revocation, RevocationChain,
    ::testing::Values(
        // Controls: the genuine answers decide, OCSP before the list.
        TChainCase{"OcspGood", &TChainPki::ocspGood, &TChainPki::qualifiedCa, ssValid, 0, true},
        TChainCase{"OcspRevoked", &TChainPki::ocspRevoked, &TChainPki::qualifiedCa, ssCertificateRevoked, 1, true},
        TChainCase{"ListGood", &TChainPki::crlGood, &TChainPki::qualifiedCa, ssValid, 0, false},
        TChainCase{"ListRevoked", &TChainPki::crlRevoked, &TChainPki::qualifiedCa, ssCertificateRevoked, 1, false},
        // Attacks: a list in the intermediate's name signed by another key, an OCSP answer
        // by a responder the issuer never certified, a stale OCSP answer.
        TChainCase{"ForgedListIsNotEvidence", &TChainPki::forgedCrl, &TChainPki::qualifiedCa, ssRevocationUnknown, -2, false},
        TChainCase{"ForeignResponderIsNotEvidence", &TChainPki::forgedOcsp, &TChainPki::qualifiedCa, ssRevocationUnknown, -2, false},
        TChainCase{"StaleOcspIsNotEvidence", &TChainPki::staleOcsp, &TChainPki::qualifiedCa, ssRevocationUnknown, -2, false},
        // The intermediate is checked too: revoked on root's list, or its list out of reach.
        TChainCase{"RevokedIntermediate", &TChainPki::underRevokedCa, &TChainPki::revokedCa, ssCertificateRevoked, 1, false},
        TChainCase{"IntermediateUnknown", &TChainPki::underOfflineCa, &TChainPki::offlineCa, ssRevocationUnknown, -2, false}),
    [](const ::testing::TestParamInfo<TChainCase>& info) { return std::string(info.param.name); });

TEST_F(RevocationTest, ChainRunsFromTheSignerThroughTheCarriedIntermediateToTheAnchor) {
  auto signatures = Load(Chain().ocspGood, Chain().qualifiedCa);
  const TISDocSignatureCRL& crl = signatures->Get(0)->CRL();
  ASSERT_EQ(crl.Chain().size(), 2u);  // the signer and the intermediate; the root is the anchor
  EXPECT_EQ(crl.Chain()[0].result, 0);
  EXPECT_EQ(crl.Chain()[1].result, 0);  // root's list does not name it
  EXPECT_NE(crl.StatusText().find("Podle odpovědi OCSP z adresy " + TTestPki::Get().server.Url(Chain().ocspPath)),
            std::string::npos)
      << crl.StatusText();
  // The revoked intermediate is named in the text.
  auto revoked = Load(Chain().underRevokedCa, Chain().revokedCa);
  EXPECT_NE(revoked->Get(0)->CRL().StatusText().find("Certifikát autority Velnor Revoked CA: odvolán"),
            std::string::npos)
      << revoked->Get(0)->CRL().StatusText();
}

// A batch from one signer asks the responder once; the answer waits in the cache, a file
// only the user can read, named by a digest.
TEST_F(RevocationTest, AnswersAreCachedUntilTheirNextUpdate) {
  TTestPki& pki = TTestPki::Get();
  const int ocspHits = pki.server.Hits(Chain().ocspPath);
  const int listHits = pki.server.Hits("/chain/qca.crl");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Load(Chain().ocspGood, Chain().qualifiedCa)->Get(0)->Status(), ssValid);
    EXPECT_EQ(Load(Chain().crlRevoked, Chain().qualifiedCa)->Get(0)->Status(), ssCertificateRevoked);
  }
  EXPECT_EQ(pki.server.Hits(Chain().ocspPath), ocspHits + 1);
  EXPECT_EQ(pki.server.Hits("/chain/qca.crl"), listHits + 1);
  const std::string dir = cacheDir_.Path() + "/Velnor/revocation";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    ++files;
    EXPECT_EQ(entry.path().filename().string().size(), 64u + 4u) << entry.path();
    struct stat st{};
    ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
  }
  EXPECT_GE(files, 2);
}

// A cached answer is authenticated again when read: a forged file in its place is not
// evidence, and the genuine list is fetched instead.
TEST_F(RevocationTest, ChangedCacheFileIsNotEvidence) {
  EXPECT_EQ(Load(Chain().crlRevoked, Chain().qualifiedCa)->Get(0)->Status(), ssCertificateRevoked);
  const std::string dir = cacheDir_.Path() + "/Velnor/revocation";
  const std::string forged = testpki::ListDer(Chain().qualifiedCa, TTestPki::Get().otherCa, {});
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string header(12, '\0');
    std::ifstream(entry.path(), std::ios::binary).read(header.data(), 12);
    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << header << forged;
  }
  // A fresh process reads the files; this one has them in memory too, so a new cache folder
  // with the forged file stands in for it.
  test::TempDir other;
  std::filesystem::create_directories(other.Path() + "/Velnor");
  std::filesystem::copy(dir, other.Path() + "/Velnor/revocation");
  test::ScopedEnv cache("XDG_CACHE_HOME", other.Path());
  const int hits = TTestPki::Get().server.Hits("/chain/qca.crl");
  EXPECT_EQ(Load(Chain().crlRevoked, Chain().qualifiedCa)->Get(0)->Status(), ssCertificateRevoked);
  EXPECT_EQ(TTestPki::Get().server.Hits("/chain/qca.crl"), hits + 1);
}

// The responder's answer read on its own: genuine, for another certificate, with the nonce
// of another request.
TEST_F(RevocationTest, OcspAnswerIsReadOnlyForItsCertificateAndRequest) {
  X509* leaf = Chain().ocspGood.cert.get();
  X509* issuer = Chain().qualifiedCa.cert.get();
  auto request = [&](X509* cert) {
    OCSP_REQUEST* r = OCSP_REQUEST_new();
    OCSP_request_add0_id(r, OCSP_cert_to_id(EVP_sha1(), cert, issuer));
    OCSP_request_add1_nonce(r, nullptr, -1);
    return r;
  };
  auto der = [](OCSP_REQUEST* r) {
    unsigned char* out = nullptr;
    int size = i2d_OCSP_REQUEST(r, &out);
    std::string bytes(reinterpret_cast<char*>(out), static_cast<size_t>(size));
    OPENSSL_free(out);
    return bytes;
  };
  OCSP_REQUEST* mine = request(leaf);
  OCSP_REQUEST* other = request(leaf);
  const std::string answer = OcspAnswer(der(mine), Chain().responder, {}, TAnswerKind::genuine);
  const std::time_t now = std::time(nullptr);
  EXPECT_EQ(CheckOcspResponse(answer, leaf, issuer, mine, now).state, TOcspAnswer::good);
  EXPECT_EQ(CheckOcspResponse(answer, leaf, issuer, nullptr, now).state, TOcspAnswer::good);
  EXPECT_EQ(CheckOcspResponse(answer, leaf, issuer, other, now).state, TOcspAnswer::unusable);
  EXPECT_EQ(CheckOcspResponse(answer, Chain().crlGood.cert.get(), issuer, nullptr, now).state,
            TOcspAnswer::unusable);
  EXPECT_EQ(CheckOcspResponse(answer, leaf, Chain().revokedCa.cert.get(), nullptr, now).state,
            TOcspAnswer::unusable);
  EXPECT_EQ(CheckOcspResponse(answer.substr(0, answer.size() / 2), leaf, issuer, nullptr, now).state,
            TOcspAnswer::unusable);
  OCSP_REQUEST_free(mine);
  OCSP_REQUEST_free(other);
}

}  // namespace
}  // namespace velnor
