// Document signatures and the revocation check, on documents signed by the test PKI.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <tuple>

#include "TestPki.h"
#include "core/uExceptions.h"
#include "settings/uTranslate.h"
#include "signature/uSignature.h"
#include "support/TestSupport.h"
#include "support/TreeOnlyDocument.h"

namespace velnor {
namespace {

using testpki::TPkiIdentity;
using testpki::TTestPki;

// Every call returns the same shared PKI object from TTestPki::Get.
TTestPki& Pki() {
  return TTestPki::Get();
}

IISDocumentPtr Doc(const std::string& xml) {
  return std::make_shared<test::TTreeOnlyDocument>(xml);
}

// Each signer signs the output of the one before, so the order of the list is the order of the
// signatures in the document.
std::string SignedBy(std::initializer_list<const TPkiIdentity*> signers) {
  std::string xml = testpki::InvoiceXml();
  for (const TPkiIdentity* signer : signers) xml = Pki().Sign(xml, *signer);
  return xml;
}

// Verification copies and downloaded lists land in a temporary folder of the test's own,
// cached revocation answers in another.
class SignatureTest : public ::testing::Test {
 protected:
  // tmp_ and cache_ read the paths of tmpDir_ and cacheDir_. That works only because those members
  // are declared before them; reordering the members would hand uninitialised folders to the
  // environment.
  SignatureTest() : tmp_("TMPDIR", tmpDir_.Path()), cache_("XDG_CACHE_HOME", cacheDir_.Path()) {}
  // The context is released first so that the files it recorded are deleted before the temporary
  // folder is checked for leftovers.
  void TearDown() override {
    context_.reset();  // deletes what it recorded
    EXPECT_EQ(tmpDir_.List(), std::vector<std::string>{}) << "files left behind";
  }

  // The check setting goes in before SetDocument, because SetDocument reads and checks the
  // signatures; the Base64 test below sees its exception thrown from here.
  std::unique_ptr<TISDocSignatures> Load(const std::string& xml, bool crlCheck = true) {
    auto signatures = std::make_unique<TISDocSignatures>(context_);
    signatures->SetCRLCheckEnabled(crlCheck);
    signatures->SetDocument(Doc(xml));
    return signatures;
  }

  TTestPki& pki_ = Pki();  // first: the PKI sets the environment it is made in
  test::TempDir tmpDir_, cacheDir_;
  test::ScopedEnv tmp_, cache_;
  std::shared_ptr<test::TestContext> context_ = test::TestContext::Create();
};

struct TVerdictCase {
  const char* name;
  // A function and not a reference, so the PKI is built only when a case runs and not while the
  // case list is set up.
  const TPkiIdentity& (*signer)();
  bool crlCheck;
  int status;
  int crlResult;
};

class SignatureVerdict : public SignatureTest,
                         public ::testing::WithParamInterface<TVerdictCase> {};

TEST_P(SignatureVerdict, StatusAndRevocationResult) {
  const TVerdictCase& c = GetParam();
  auto signatures = Load(SignedBy({&c.signer()}), c.crlCheck);
  ASSERT_EQ(signatures->Count(), 1);
  TISDocSignature* worst = signatures->Worst(false);
  ASSERT_NE(worst, nullptr);
  EXPECT_EQ(worst->Status(), c.status);
  EXPECT_EQ(worst->CRL().Result(), c.crlResult);
  EXPECT_TRUE(worst->HasSignature());
}

// A captureless lambda, which converts to the function pointer that the case struct holds.
#define SIGNER(member) []() -> const TPkiIdentity& { return Pki().member; }
// Revocation results seen here: -4 the certificate names no list, -1 the check is off, -2 no
// usable answer, 0 not listed, 1 revoked. A revoked signer is ssValid with the check off.
// Untrusted and expired signers keep their own status even when the list is out of reach.
INSTANTIATE_TEST_SUITE_P(
    Signatures, SignatureVerdict,
    ::testing::Values(
        TVerdictCase{"TrustedNoDistributionPoints", SIGNER(leaf), true, ssValid, -4},
        TVerdictCase{"TrustedCheckOff", SIGNER(unreachableLeaf), false, ssValid, -1},
        TVerdictCase{"TrustedListUnreachable", SIGNER(unreachableLeaf), true, ssRevocationUnknown,
                     -2},
        TVerdictCase{"UntrustedListUnreachable", SIGNER(untrustedLeaf), true, ssIdentityUnverified,
                     -2},
        TVerdictCase{"ExpiredListUnreachable", SIGNER(expiredLeaf), true, ssCertificateExpired, -2},
        TVerdictCase{"Revoked", SIGNER(revokedLeaf), true, ssCertificateRevoked, 1},
        TVerdictCase{"RevokedCheckOff", SIGNER(revokedLeaf), false, ssValid, -1},
        TVerdictCase{"SecondAddressAnswers", SIGNER(listedLeaf), true, ssValid, 0},
        TVerdictCase{"ListInPem", SIGNER(pemListLeaf), true, ssValid, 0},
        // The first address serves something that is no list: the next one is tried.
        TVerdictCase{"UnreadableListThenGoodOne", SIGNER(junkListLeaf), true, ssValid, 0},
        // A list in the issuer's name but not signed by it cannot clear a revoked certificate.
        TVerdictCase{"ForgedListIsIgnored", SIGNER(forgedListLeaf), true, ssRevocationUnknown, -2},
        // A list past its NextUpdate (an old one replayed) cannot clear a revoked certificate.
        TVerdictCase{"ExpiredListIsIgnored", SIGNER(staleListLeaf), true, ssRevocationUnknown, -2},
        TVerdictCase{"ExpiredListThenCurrentOne", SIGNER(staleThenFreshLeaf), true,
                     ssCertificateRevoked, 1}),
    [](const ::testing::TestParamInfo<TVerdictCase>& info) {
      return std::string(info.param.name);
    });
#undef SIGNER

// CurrentURL is the address whose list decided. The description names that address and the
// revocation date.
TEST_F(SignatureTest, RevokedSignatureNamesListAndDate) {
  auto signatures = Load(SignedBy({&Pki().revokedLeaf}));
  TISDocSignature* s = signatures->Get(0);
  const std::string url = Pki().server.Url(Pki().crlPath);
  EXPECT_EQ(s->CRL().CurrentURL(), url);
  EXPECT_GT(s->CRL().RevocationDate(), 0);
  EXPECT_GT(s->CRL().ThisUpdate(), 0);
  EXPECT_GT(s->CRL().NextUpdate(), s->CRL().ThisUpdate());
  EXPECT_NE(s->StatusDescription().find("na adrese: " + url + " s datem odvolání "),
            std::string::npos)
      << s->StatusDescription();
  EXPECT_EQ(s->StatusColor(), kStatusRed);
  EXPECT_NE(s->CRL().StatusText().find(
                "Cerifikát je součástí posledního seznamu odvolaných certifikátů na adrese " + url +
                " ze dne "),
            std::string::npos);
}

// Without an answer on revocation the signature is not called valid.
TEST_F(SignatureTest, UnreachableListSaysRevocationIsUnknown) {
  // CurrentURL holds the dead address even though it gave no answer.
  auto signatures = Load(SignedBy({&Pki().unreachableLeaf}));
  TISDocSignature* s = signatures->Get(0);
  EXPECT_EQ(s->StatusText(), "Odvolání certifikátu nelze ověřit");
  EXPECT_EQ(s->StatusColor(), kStatusOrange);
  EXPECT_EQ(s->StatusImageIndex(), 1);
  EXPECT_EQ(s->StatusDescription(),
            "Dokument se od aplikace elektronického podpisu nezměnil a certifikát autora vydala "
            "důvěryhodná certifikační autorita. Nepodařilo se však zjistit, zda certifikát nebyl "
            "odvolán, proto platnost podpisu nelze potvrdit.");
  EXPECT_EQ(s->StatusDescription().find("Podpis je platný"), std::string::npos);
  EXPECT_EQ(s->CRL().CurrentURL(), Pki().deadUrl);
}

TEST_F(SignatureTest, ExpiredListIsNamedInTheResultText) {
  const std::string stale = Pki().server.Url("/stale.crl");
  auto signatures = Load(SignedBy({&Pki().staleListLeaf}));
  const TISDocSignatureCRL& crl = signatures->Get(0)->CRL();
  EXPECT_EQ(crl.ExpiredURL(), stale);
  EXPECT_LT(crl.NextUpdate(), NowLocal());
  const std::string text = crl.StatusText();
  // rfind from position 0 finds the text only at the start, so this checks that the status text
  // begins with the note.
  EXPECT_EQ(text.rfind("Nepodařilo se stáhnout seznam odvolaných certifikátů. Seznam na adrese " +
                           stale + " platil jen do ",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("o dnešním stavu certifikátu nic nedokládá."), std::string::npos) << text;

  // A current list at the next address decides; the note is not shown then.
  auto refreshed = Load(SignedBy({&Pki().staleThenFreshLeaf}));
  const TISDocSignatureCRL& second = refreshed->Get(0)->CRL();
  EXPECT_EQ(second.CurrentURL(), Pki().server.Url(Pki().crlPath));
  EXPECT_EQ(second.StatusText().find("platil jen do"), std::string::npos);
}

// An unsigned document still gets one signature object. Get returns null for an index past either
// end.
TEST_F(SignatureTest, UnsignedDocumentHasOneSignatureObjectWithoutSignature) {
  auto signatures = Load(testpki::InvoiceXml());
  ASSERT_EQ(signatures->Count(), 1);
  TISDocSignature* s = signatures->Worst(true);
  EXPECT_EQ(s->Status(), ssNoSignature);
  EXPECT_EQ(s->StatusText(), "Podpis nelze ověřit");
  EXPECT_EQ(s->StatusColor(), kStatusRed);
  EXPECT_FALSE(s->HasSignature());
  EXPECT_EQ(signatures->Get(signatures->Count()), nullptr);
  EXPECT_EQ(signatures->Get(-1), nullptr);
}

// Changing one amount after signing makes the signature invalid (image index 2).
TEST_F(SignatureTest, ChangedDocumentIsInvalid) {
  auto signatures = Load(testpki::ReplaceOnce(SignedBy({&Pki().leaf}), "1210.00", "1211.00"));
  EXPECT_EQ(signatures->Get(0)->Status(), ssInvalid);
  EXPECT_EQ(signatures->Get(0)->StatusImageIndex(), 2);
}

struct TWorstCase {
  const char* name;
  std::function<std::string()> make;
  std::vector<int> statuses;
  int worst;
};

class SignatureWorst : public SignatureTest, public ::testing::WithParamInterface<TWorstCase> {};

// Both WorstIndex and Current point at the worst signature, and equal verdicts go to the lower
// index.
TEST_P(SignatureWorst, PicksTheWorstWithTiesToTheLowerIndex) {
  auto signatures = Load(GetParam().make(), false);
  ASSERT_EQ(signatures->Count(), static_cast<int>(GetParam().statuses.size()));
  for (int i = 0; i < signatures->Count(); ++i)
    EXPECT_EQ(signatures->Get(i)->Status(), GetParam().statuses[i]) << i;
  EXPECT_EQ(signatures->WorstIndex(), GetParam().worst);
  EXPECT_EQ(signatures->Current(), GetParam().worst);
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, SignatureWorst,
    ::testing::Values(TWorstCase{"ValidThenInvalid",
                                 [] {
                                   std::string xml = SignedBy({&Pki().leaf, &Pki().leaf});
                                   // Sixteen characters skip the opening tag of the last
                                   // SignatureValue, which belongs to the second signature.
                                   size_t second = xml.rfind("<SignatureValue>") + 16;
                                   // Swapping 'A' and 'B' always changes the character and keeps
                                   // it valid Base64, so only the signature value is damaged.
                                   xml[second] = xml[second] == 'A' ? 'B' : 'A';
                                   return xml;
                                 },
                                 {ssValid, ssInvalid},
                                 1},
                      TWorstCase{"UnverifiedThenExpired",
                                 [] {
                                   // Index 0 wins here, so an expired certificate does not rank
                                   // worse than an unverified identity.
                                   return SignedBy({&Pki().untrustedLeaf, &Pki().expiredLeaf});
                                 },
                                 {ssIdentityUnverified, ssCertificateExpired},
                                 0},
                      TWorstCase{"BothValid",
                                 [] {
                                   return SignedBy({&Pki().leaf, &Pki().leaf});
                                 },
                                 {ssValid, ssValid},
                                 0},
                      TWorstCase{"ValidThenUnverified",
                                 [] {
                                   return SignedBy({&Pki().leaf, &Pki().untrustedLeaf});
                                 },
                                 {ssValid, ssIdentityUnverified},
                                 1}),
    [](const ::testing::TestParamInfo<TWorstCase>& info) { return std::string(info.param.name); });

// A second SetDocument replaces the signatures and the worst verdict: the worst index was 1, and
// now there is a single unsigned entry.
TEST_F(SignatureTest, ANewDocumentGetsItsOwnWorstVerdict) {
  TISDocSignatures signatures(context_);
  signatures.SetCRLCheckEnabled(false);
  signatures.SetDocument(Doc(SignedBy({&Pki().leaf, &Pki().untrustedLeaf})));
  EXPECT_EQ(signatures.WorstIndex(), 1);
  signatures.SetDocument(Doc(testpki::InvoiceXml()));
  ASSERT_NE(signatures.Worst(false), nullptr);
  EXPECT_EQ(signatures.Worst(false)->Status(), ssNoSignature);
}

TEST_F(SignatureTest, CopyHoldsTheSignaturesUpToItsOwn) {
  auto signatures = Load(SignedBy({&Pki().leaf, &Pki().untrustedLeaf}), false);
  for (int i = 0; i < 2; ++i) {
    // Signature i's copy holds i + 1 signatures: its own and those before it, without the later
    // ones.
    DOMNodeList found = signatures->Get(i)->XmlCopy()->selectNodes("//dsig:Signature");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->length(), i + 1);
  }
}

// Subject and Issuer give the common name and then the full name in parentheses; the serial number
// is spaced hexadecimal bytes. ValidTo minus ValidFrom is counted in days, so a one-year
// certificate gives about 365.
TEST_F(SignatureTest, CertificateDetails) {
  auto signatures = Load(SignedBy({&Pki().leaf}), false);
  TISDocSignature* s = signatures->Get(0);
  EXPECT_EQ(s->Subject(), "Velnor Test Signer (CN=Velnor Test Signer,O=Velnor Test,C=CZ)");
  EXPECT_EQ(s->Issuer(), "Velnor Test Root (CN=Velnor Test Root,O=Velnor Test,C=CZ)");
  EXPECT_EQ(s->SerialNumber(), "01 A2 3F");
  EXPECT_EQ(s->SignatureMethod(), "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256");
  EXPECT_EQ(s->DigestMethod(), "http://www.w3.org/2001/04/xmlenc#sha256");
  EXPECT_GT(s->ValidFrom(), 0);
  EXPECT_NEAR(s->ValidTo() - s->ValidFrom(), 365.0, 0.1);
}

// With the chain in the signature, the details and the revocation check are the signer's,
// not those of the authority listed first.
TEST_F(SignatureTest, SignerIsTheEndOfTheCarriedChain) {
  testpki::TSignOptions options;
  options.rootBeforeSigner = true;
  std::string xml = Pki().Sign(testpki::InvoiceXml(), Pki().revokedLeaf, options);
  auto rootDer = Pki().root.CertDer();
  // The buffer holds 4 Base64 characters per 3 bytes, rounded up, plus one for the terminating NUL
  // that EVP_EncodeBlock writes. It is then cut to the length the call returns.
  std::string rootBase64(4 * ((rootDer.size() + 2) / 3) + 1, '\0');
  rootBase64.resize(
      static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(rootBase64.data()),
                                          rootDer.data(), static_cast<int>(rootDer.size()))));
  // Seventeen characters skip the opening X509Certificate tag.
  size_t first = xml.find("<X509Certificate>") + 17;
  std::string firstText = xml.substr(first, xml.find("</X509Certificate>", first) - first);
  // Line breaks are removed, since the embedded Base64 may be wrapped while EVP_EncodeBlock writes
  // one line.
  firstText.erase(std::remove(firstText.begin(), firstText.end(), '\n'), firstText.end());
  ASSERT_EQ(firstText, rootBase64) << "the root should come first";
  auto signatures = Load(xml);
  TISDocSignature* s = signatures->Get(0);
  EXPECT_EQ(s->Status(), ssCertificateRevoked);
  EXPECT_EQ(s->Subject().substr(0, 21), "Velnor Revoked Signer");
  std::string opened;
  // The handler reads the file while it still exists. It is cleared afterwards so that no later
  // call reaches a lambda holding references to this test's locals.
  SetOpenFileHandler([&](const std::string& path) { opened = test::ReadFile(path); });
  s->ShowCertificate();
  SetOpenFileHandler(nullptr);
  auto der = Pki().revokedLeaf.CertDer();
  // The file shown is the signer's certificate and not the root that comes first in the signature.
  EXPECT_EQ(opened, std::string(der.begin(), der.end()));
}

// Without an embedded certificate nothing is verified: the status is ssNoSignature and the
// revocation result is -1.
TEST_F(SignatureTest, NoCertificateMeansNoVerification) {
  testpki::TSignOptions options;
  options.embedCertificate = false;
  auto signatures = Load(Pki().Sign(testpki::InvoiceXml(), Pki().leaf, options));
  TISDocSignature* s = signatures->Get(0);
  EXPECT_EQ(s->Status(), ssNoSignature);
  EXPECT_EQ(s->CRL().Result(), -1);
  EXPECT_EQ(s->CRL().StatusText(),
            "Kontrola seznamu odvolaných certifikátů nebyla provedena, protože dokument neobsahuje "
            "žádný certifikát.");
}

// A '%' in the certificate text makes the Base64 decoding fail, and the EVelnor escapes from Load.
TEST_F(SignatureTest, CertificateThatIsNoBase64Raises) {
  std::string xml = SignedBy({&Pki().leaf});
  xml.insert(xml.find("<X509Certificate>") + 17, "%%");
  try {
    Load(xml);
    FAIL() << "no exception";
  } catch (const EVelnor& e) {
    EXPECT_STREQ(e.what(), "Chyba při dekódování certifikátu z formátu Base64");
  }
}

// ShowCertificate writes the certificate in DER form to a .der file and hands its path to the
// open-file handler.
TEST_F(SignatureTest, ShowCertificateHandsOverTheDerFile) {
  auto signatures = Load(SignedBy({&Pki().leaf}), false);
  std::string opened;
  std::string content;
  SetOpenFileHandler([&](const std::string& path) {
    opened = path;
    content = test::ReadFile(path);
  });
  signatures->Get(0)->ShowCertificate();
  SetOpenFileHandler(nullptr);
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(std::filesystem::path(opened).extension(), ".der");
  auto der = Pki().leaf.CertDer();
  EXPECT_EQ(content, std::string(der.begin(), der.end()));
  // Recorded with the context, which deletes it (checked when the test ends).
  EXPECT_NE(std::find(context_->tempNames.begin(), context_->tempNames.end(), opened),
            context_->tempNames.end());
}

// Columns: status code, short text, colour, image index. Codes 3 to 5 share one short text, and
// code 4 alone shows it in orange. Code 8, past the last status, gets no text, the button face
// colour and image 0.
TEST_F(SignatureTest, StatusPresentationTable) {
  const std::vector<std::tuple<int, const char*, TColor, int>> table = {
      {0, "Podpis je platný", kStatusGreen, 0},
      {1, "Podpis je neplatný", kStatusRed, 2},
      {2, "Nepodařilo se ověřit identitu autora", kStatusOrange, 1},
      {3, "Podpis nelze ověřit", kStatusRed, 2},
      {4, "Podpis nelze ověřit", kStatusOrange, 1},
      {5, "Podpis nelze ověřit", kStatusRed, 2},
      {6, "Podpis je neplatný", kStatusRed, 2},
      {7, "Odvolání certifikátu nelze ověřit", kStatusOrange, 1},
      {8, "", kButtonFaceColor, 0},
  };
  for (const auto& [status, text, color, image] : table) {
    EXPECT_EQ(TISDocSignature::StatusTextOf(status), text) << status;
    EXPECT_EQ(TISDocSignature::StatusColorOf(status), color) << status;
    EXPECT_EQ(TISDocSignature::StatusImageIndexOf(status), image) << status;
  }
}

// Every verdict and list text has its English and Slovak entry.
TEST_F(SignatureTest, TextsAreTranslated) {
  // The unreachable signer gives a revocation note that has text, so the comparison below means
  // something.
  auto signatures = Load(SignedBy({&Pki().unreachableLeaf}));
  TISDocSignature* s = signatures->Get(0);
  const std::string czechShort = s->StatusText(), czechLong = s->StatusDescription(),
                    czechList = s->CRL().StatusText();
  for (const char* language : {"en", "sk"}) {
    // The texts are read again after the switch, so they are built in the current language on
    // every call and not stored at verification time.
    UseLanguage(language);
    EXPECT_NE(s->StatusDescription(), czechLong) << language;
    EXPECT_NE(s->CRL().StatusText(), czechList) << language;
    for (int status = 1; status <= 6; ++status) {
      EXPECT_NE(TISDocSignature::StatusTextOf(status), "") << language;
    }
  }
  UseLanguage("en");
  EXPECT_EQ(s->StatusText(), "Revocation of the certificate cannot be checked");
  EXPECT_NE(s->StatusText(), czechShort);
  // The fixture does not restore the language, so the test puts Czech back itself.
  UseLanguage("cs");
}

// With nothing stored the check is on; the stored boolean CRLCheckEnabled turns it off.
TEST_F(SignatureTest, CrlSettingIsReadFromTheStore) {
  EXPECT_TRUE(ReadCRLCheckEnabled(context_));
  context_->GetFormStorage()->WriteBoolean("CRLCheckEnabled", false);
  EXPECT_FALSE(ReadCRLCheckEnabled(context_));
}

// The checker is used on its own here: first the texts for no certificate and for the check
// switched off, then results for three certificates in turn.
TEST_F(SignatureTest, RevocationCheckerOnItsOwn) {
  TISDocSignatureCRL crl;
  EXPECT_EQ(crl.StatusText(),
            "Kontrola seznamu odvolaných certifikátů nebyla provedena, protože dokument neobsahuje "
            "žádný certifikát.");
  crl.SetEnabled(false);
  EXPECT_EQ(crl.StatusText(),
            "Kontrola seznamu odvolaných certifikátů je v nastavení vypnuta a nebyla provedena.");

  crl.SetCertificate(Pki().leaf.cert.get());
  EXPECT_TRUE(crl.URLs().empty());
  crl.Check();
  EXPECT_EQ(crl.Result(), -4);
  EXPECT_EQ(crl.StatusText(),
            "Certifikát neobsahuje žádný seznam distribučních míst odvolaných certifikátů.");

  crl.SetCertificate(Pki().listedLeaf.cert.get());
  // The addresses come from the certificate in order, the dead one first; Check moves on to the
  // second, which answers.
  EXPECT_EQ(crl.URLs(), (std::vector<std::string>{Pki().deadUrl, Pki().server.Url(Pki().crlPath)}));
  // Hits are counted before the first Check, so hits + 1 after two checks shows that a single
  // download served both.
  int hits = Pki().server.Hits(Pki().crlPath);
  crl.Check();
  EXPECT_EQ(crl.Result(), 0);
  EXPECT_EQ(crl.CurrentURL(), Pki().server.Url(Pki().crlPath));
  EXPECT_EQ(crl.RevocationDate(), 0);
  crl.Check();  // once per certificate
  EXPECT_EQ(Pki().server.Hits(Pki().crlPath), hits + 1);

  crl.SetCertificate(Pki().unreachableLeaf.cert.get());
  crl.Check();
  EXPECT_EQ(crl.Result(), -2);
  EXPECT_EQ(crl.StatusText(), "Nepodařilo se stáhnout seznam odvolaných certifikátů.");
}

// The checker keeps its own reference: the signature frees its copy right after the check.
TEST_F(SignatureTest, RevocationCheckerOutlivesTheCallersCertificate) {
  TISDocSignatureCRL crl;
  // The copy is freed straight after SetCertificate, and Check still has to work on it.
  X509* copy = X509_dup(Pki().revokedLeaf.cert.get());
  crl.SetCertificate(copy);
  X509_free(copy);
  crl.Check();
  EXPECT_EQ(crl.Result(), 1);
  EXPECT_EQ(crl.URLs(), std::vector<std::string>{Pki().server.Url(Pki().crlPath)});
}

// After Reset neither the signature nor the verification copy is left.
TEST_F(SignatureTest, UnbindingKeepsNothingOfTheDocument) {
  TISDocSignature s(context_);
  s.SetDocument(Doc(SignedBy({&Pki().leaf})));
  EXPECT_TRUE(s.HasSignature());
  s.Reset();
  EXPECT_FALSE(s.HasSignature());
  EXPECT_FALSE(s.XmlCopy());
}

}  // namespace
}  // namespace velnor

namespace velnor {
namespace {

// ---------------------------------------------------------------- signatures over time

const std::time_t kStamped =
    std::time(nullptr) - testpki::TTestPki::kStampedDaysAgo * 24 * 3600;

// Kinds of timestamp added to signature 0: none, by the trusted authority, by an untrusted one,
// over bytes other than the signature value, and thirty days in the future.
enum class TStamp { none, trusted, untrusted, otherBytes, future };

struct TTimeCase {
  const char* name;
  const TPkiIdentity& (*signer)();
  TStamp stamp;
  bool referenceSignedProperties;
  const TPkiIdentity* (*namedCertificate)();  // in SigningCertificate; null: the signer
  int status;
  bool judgedAtStamp;
  const char* note;  // a part of one of the notes; empty: no note
};

// Signs with XAdES properties, optionally naming a different certificate in them, then adds the
// chosen kind of timestamp to signature 0.
std::string XadesSigned(const TTimeCase& c) {
  testpki::TSignOptions options;
  options.xades = true;
  options.referenceSignedProperties = c.referenceSignedProperties;
  options.signingCertificate = c.namedCertificate ? c.namedCertificate() : nullptr;
  std::string xml = Pki().Sign(testpki::InvoiceXml(), c.signer(), options);
  switch (c.stamp) {
    case TStamp::none:
      return xml;
    case TStamp::trusted:
      return Pki().AddTimestamp(xml, 0, Pki().tsa, kStamped);
    case TStamp::untrusted:
      return Pki().AddTimestamp(xml, 0, Pki().untrustedTsa, kStamped);
    case TStamp::otherBytes:
      return Pki().AddTimestamp(xml, 0, Pki().tsa, kStamped, testpki::TStampCover::otherBytes);
    case TStamp::future:
      return Pki().AddTimestamp(xml, 0, Pki().tsa, std::time(nullptr) + 30 * 24 * 3600);
  }
  // Reached only by a value outside the enumerators; it gives every path a return.
  return xml;
}

bool AnyNoteHas(const TISDocSignature& s, const std::string& part) {
  for (const auto& note : s.TimeNotes())
    if (note.find(part) != std::string::npos) return true;
  return false;
}

class SignatureOverTime : public SignatureTest, public ::testing::WithParamInterface<TTimeCase> {};

// JudgedAt is kStamped exactly when the timestamp was accepted, and 0 otherwise. Proof is set in
// the same cases, though an invalid signature is not checked for it. A signed document without an
// accepted stamp is judged as of today.
TEST_P(SignatureOverTime, VerdictAtTheProvenTime) {
  const TTimeCase& c = GetParam();
  auto signatures = Load(XadesSigned(c));
  TISDocSignature* s = signatures->Get(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Status(), c.status) << s->StatusDescription();
  EXPECT_EQ(s->JudgedAt(), c.judgedAtStamp ? kStamped : 0);
  if (c.status != ssInvalid) {
    EXPECT_EQ(s->Proof() != nullptr, c.judgedAtStamp);
  }
  if (c.judgedAtStamp) {
    EXPECT_EQ(s->Proof()->authority, "Velnor Test TSA");
    EXPECT_EQ(s->Proof()->origin.kind, TTrustOrigin::toUserFolder);
    EXPECT_NE(s->ProvenTimeText().find("Velnor Test TSA"), std::string::npos);
    EXPECT_NE(s->JudgedAtText().find("časovým razítkem"), std::string::npos);
  } else if (s->HasSignature()) {
    EXPECT_EQ(s->JudgedAtText(), "k dnešnímu dni");
  }
  // A non-empty note means some time note must contain it, and an empty one means there must be no
  // notes at all.
  if (*c.note) {
    EXPECT_TRUE(AnyNoteHas(*s, c.note)) << c.note;
  } else {
    EXPECT_EQ(s->TimeNotes(), std::vector<std::string>{});
  }
  // The claim counts only when the signature covers it.
  std::time_t claimed = 0;
  ParseXsdDateTime("2026-10-01T09:30:00Z", claimed);
  // ClaimedTime must equal the parsed time when SignedProperties are referenced, and be 0 when
  // they are not; an invalid signature is skipped.
  if (c.status != ssInvalid) {
    EXPECT_EQ(s->ClaimedTime(), c.referenceSignedProperties ? claimed : 0);
  }
}

#define SIGNER(member) []() -> const TPkiIdentity& { return Pki().member; }
// A rejected timestamp leaves the expired verdict with a note saying why. A swapped
// SigningCertificate makes the signature invalid, unless SignedProperties are left out of the
// signature: then the swap is only noted and the stamp still fixes the time. Revocation counts
// only when it comes before the proven time.
INSTANTIATE_TEST_SUITE_P(
    Signatures, SignatureOverTime,
    ::testing::Values(
        TTimeCase{"ExpiredNowValidAtTheStamp", SIGNER(pastLeaf), TStamp::trusted, true, nullptr,
                  ssValid, true, ""},
        TTimeCase{"ExpiredWithoutStamp", SIGNER(pastLeaf), TStamp::none, true, nullptr,
                  ssCertificateExpired, false, ""},
        TTimeCase{"StampOverOtherBytes", SIGNER(pastLeaf), TStamp::otherBytes, true, nullptr,
                  ssCertificateExpired, false, "nevztahuje k hodnotě tohoto podpisu"},
        TTimeCase{"StampByUntrustedAuthority", SIGNER(pastLeaf), TStamp::untrusted, true, nullptr,
                  ssCertificateExpired, false, "Velnor Stranger TSA není důvěryhodná"},
        TTimeCase{"StampFromTheFuture", SIGNER(pastLeaf), TStamp::future, true, nullptr,
                  ssCertificateExpired, false, "čas v budoucnosti"},
        TTimeCase{"SigningCertificateSwapped", SIGNER(leaf), TStamp::trusted, true,
                  []() -> const TPkiIdentity* { return &Pki().untrustedLeaf; }, ssInvalid, false, "certifikát byl vyměněn"},
        TTimeCase{"SignedPropertiesNotReferenced", SIGNER(pastLeaf), TStamp::trusted, false,
                  []() -> const TPkiIdentity* { return &Pki().untrustedLeaf; }, ssValid, true, "nejsou podpisem pokryty"},
        // Issued an hour ago, stamped two months ago: not valid at the proven time.
        TTimeCase{"StampBeforeTheCertificate", SIGNER(leaf), TStamp::trusted, true, nullptr,
                  ssCertificateExpired, true, ""},
        TTimeCase{"RevokedBeforeTheStamp", SIGNER(revokedEarlyLeaf), TStamp::trusted, true,
                  nullptr, ssCertificateRevoked, true, ""},
        TTimeCase{"RevokedAfterTheStamp", SIGNER(revokedLateLeaf), TStamp::trusted, true, nullptr,
                  ssValid, true, "až po čase prokázaném časovým razítkem"},
        TTimeCase{"RevokedWithoutStamp", SIGNER(revokedLateLeaf), TStamp::none, true, nullptr,
                  ssCertificateRevoked, false, ""}),
    [](const ::testing::TestParamInfo<TTimeCase>& info) { return std::string(info.param.name); });
#undef SIGNER

// The earlier signature keeps its own timestamp when a later one (with its own) is added.
TEST_F(SignatureTest, TwoSignaturesEachWithItsOwnStamp) {
  testpki::TSignOptions options;
  options.xades = true;
  // The second stamp is five days after the first, so the two judged times differ.
  const std::time_t later = kStamped + 5 * 24 * 3600;
  std::string xml = Pki().Sign(testpki::InvoiceXml(), Pki().pastLeaf, options);
  xml = Pki().AddTimestamp(xml, 0, Pki().tsa, kStamped);
  xml = Pki().Sign(xml, Pki().pastLeaf, options);
  // Index 1 puts the second stamp on the second signature only.
  xml = Pki().AddTimestamp(xml, 1, Pki().tsa, later);
  auto signatures = Load(xml);
  ASSERT_EQ(signatures->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    TISDocSignature* s = signatures->Get(i);
    EXPECT_EQ(s->Status(), ssValid) << i;
    EXPECT_EQ(s->JudgedAt(), i == 0 ? kStamped : later) << i;
    EXPECT_EQ(s->Xades().timestamps.size(), 1u) << i;
  }
}

TEST_F(SignatureTest, TimeTextsAreTranslated) {
  testpki::TSignOptions options;
  options.xades = true;
  options.referenceSignedProperties = false;
  std::string xml = Pki().Sign(testpki::InvoiceXml(), Pki().pastLeaf, options);
  // One trusted and one untrusted stamp, together with properties the signature does not cover,
  // give exactly two notes.
  xml = Pki().AddTimestamp(xml, 0, Pki().tsa, kStamped);
  xml = Pki().AddTimestamp(xml, 0, Pki().untrustedTsa, kStamped);
  auto signatures = Load(xml);
  TISDocSignature* s = signatures->Get(0);
  ASSERT_EQ(s->TimeNotes().size(), 2u);
  const std::vector<std::string> czech = {s->ProvenTimeText(), s->JudgedAtText(),
                                          s->TimeNotes()[0], s->TimeNotes()[1]};
  for (const char* language : {"en", "sk"}) {
    UseLanguage(language);
    const std::vector<std::string> now = {s->ProvenTimeText(), s->JudgedAtText(),
                                          s->TimeNotes()[0], s->TimeNotes()[1]};
    // Each of the four texts must differ from its Czech form in both languages.
    for (size_t i = 0; i < now.size(); ++i) EXPECT_NE(now[i], czech[i]) << language << " " << i;
  }
  UseLanguage("cs");
}

}  // namespace
}  // namespace velnor
