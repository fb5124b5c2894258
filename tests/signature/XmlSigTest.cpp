// The verification engine on signatures made by the test PKI and on the published demos.
#include <gtest/gtest.h>
#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestPki.h"
#include "signature/uXmlSig.h"
#include "signature/uXades.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

using testpki::TSignOptions;
using testpki::TTempFile;
using testpki::TTestPki;

// TXmlSig reads a file path, so the text is written to a temporary file first. It returns the
// status code of the signature at the given index, with the system "Root" store adopted.
int VerifyText(const std::string& xml, int index = 0) {
  TTempFile file(xml);
  TXmlSig sig(file.path);
  sig.SetSignatureIndex(index);
  sig.AdoptSystemStore("Root");
  return sig.Verify();
}

struct TStatusCase {
  const char* name;
  std::function<std::string()> make;
  int status;
};

class XmlSigStatus : public ::testing::TestWithParam<TStatusCase> {};

TEST_P(XmlSigStatus, VerdictOfTheSignature) {
  EXPECT_EQ(VerifyText(GetParam().make()), GetParam().status);
}

TTestPki& Pki() {
  return TTestPki::Get();
}

// The test name comes from each case's name field. A changed document is reported as invalid even
// when the signer is also untrusted.
INSTANTIATE_TEST_SUITE_P(
    Signatures, XmlSigStatus,
    ::testing::Values(
        TStatusCase{"TrustedSigner", [] { return Pki().Sign(testpki::InvoiceXml(), Pki().leaf); },
                    ssValid},
        TStatusCase{"UntrustedSigner",
                    [] { return Pki().Sign(testpki::InvoiceXml(), Pki().untrustedLeaf); },
                    ssIdentityUnverified},
        TStatusCase{"ExpiredSigner",
                    [] { return Pki().Sign(testpki::InvoiceXml(), Pki().expiredLeaf); },
                    ssCertificateExpired},
        TStatusCase{"OneCharacterChanged",
                    [] {
                      return testpki::ReplaceOnce(Pki().Sign(testpki::InvoiceXml(), Pki().leaf),
                                                  "FV-2026-0042", "FV-2026-0043");
                    },
                    ssInvalid},
        TStatusCase{"UntrustedAndChanged",
                    [] {
                      return testpki::ReplaceOnce(
                          Pki().Sign(testpki::InvoiceXml(), Pki().untrustedLeaf), "1210.00",
                          "1710.00");
                    },
                    ssInvalid},
        TStatusCase{"NoCertificateFirstPassFails",
                    [] {
                      TSignOptions options;
                      options.embedCertificate = false;
                      return Pki().Sign(testpki::InvoiceXml(), Pki().leaf, options);
                    },
                    ssInvalid},
        TStatusCase{"NoSignature", [] { return testpki::InvoiceXml(); }, ssNoSignature},
        // Signs only the note: the rest of the invoice could be changed freely.
        TStatusCase{"CoversOnlyPart",
                    [] {
                      TSignOptions options;
                      options.uri = "#note";
                      options.enveloped = false;
                      return Pki().Sign(testpki::InvoiceXml(), Pki().leaf, options);
                    },
                    ssVerifyError},
        // URI "" without the enveloped transform cannot verify at all (the signature
        // digests itself), so it never turns valid; the structure check says so first.
        TStatusCase{"WholeDocumentWithoutEnvelopedTransform",
                    [] {
                      TSignOptions options;
                      options.enveloped = false;
                      return Pki().Sign(testpki::InvoiceXml(), Pki().leaf, options);
                    },
                    ssVerifyError}),
    [](const ::testing::TestParamInfo<TStatusCase>& info) { return std::string(info.param.name); });

// A document with one signature has nothing at index 1. Signing it again adds a second signature,
// by the trusted leaf, at index 1, and index 2 is past the end.
TEST(XmlSig, SignatureIndexPicksLaterSignaturesAndEndsAfterTheLast) {
  std::string once = Pki().Sign(testpki::InvoiceXml(), Pki().untrustedLeaf);
  EXPECT_EQ(VerifyText(once, 1), ssNoSignature);
  std::string twice = Pki().Sign(once, Pki().leaf);
  EXPECT_EQ(VerifyText(twice, 1), ssValid);
  EXPECT_EQ(VerifyText(twice, 2), ssNoSignature);
}

// An Id on the root element lets a "#inv" reference cover the whole invoice, which verifies as
// valid.
TEST(XmlSig, RootReferencedByIdCoversTheDocument) {
  std::string xml =
      testpki::ReplaceOnce(testpki::InvoiceXml(), "version=\"5.3\"", "version=\"5.3\" Id=\"inv\"");
  TSignOptions options;
  options.uri = "#inv";
  EXPECT_EQ(VerifyText(Pki().Sign(xml, Pki().leaf, options)), ssValid);
}

// The embedded certificate is trusted for the second pass only; asking again must not find
// it trusted in the first pass.
TEST(XmlSig, SecondPassTrustDoesNotReachALaterVerify) {
  TTempFile file(Pki().Sign(testpki::InvoiceXml(), Pki().untrustedLeaf));
  TXmlSig sig(file.path);
  sig.AdoptSystemStore("Root");
  // Verify is called twice to show that the second pass of the first call leaves no trust behind.
  EXPECT_EQ(sig.Verify(), ssIdentityUnverified);
  EXPECT_EQ(sig.Verify(), ssIdentityUnverified);
}

TEST(XmlSig, AdoptedKeyStoreIsTrusted) {
  TTempFile file(Pki().Sign(testpki::InvoiceXml(), Pki().untrustedLeaf));
  TXmlSig sig(file.path);
  // The stack is freed right after adoption, and sk_X509_free frees only the stack, not the
  // certificates it holds.
  STACK_OF(X509)* store = sk_X509_new_null();
  sk_X509_push(store, Pki().otherCa.cert.get());
  sig.AdoptKeyStore(store);
  sk_X509_free(store);
  EXPECT_EQ(sig.Verify(), ssValid);
}

TEST(XmlSig, ExternalReferenceIsNeverFetched) {
  auto& pki = Pki();
  pki.server.Serve("/external.xml", "<part>outside</part>");
  TSignOptions options;
  options.uri = pki.server.Url("/external.xml");
  options.enveloped = false;
  std::string xml = pki.Sign(testpki::InvoiceXml(), pki.leaf, options);
  // The signer did fetch the outside part. The hit count must not change during verification.
  int before = pki.server.Hits("/external.xml");
  ASSERT_GT(before, 0) << "the signer should have read the outside part";
  int status = VerifyText(xml);
  EXPECT_TRUE(status == ssInvalid || status == ssVerifyError) << status;
  EXPECT_EQ(pki.server.Hits("/external.xml"), before);
}

// A DTD named by the document would add defaulted attributes to what is digested; it is
// never read, so the signer's view and ours stay the same.
TEST(XmlSig, ExternalDtdIsNotLoaded) {
  // The DTD defaults an extra attribute onto Invoice. The signature still verifies, which shows
  // the DTD was not applied while digesting.
  TTempFile dtd("<!ATTLIST Invoice injected CDATA \"from-outside\">", ".dtd");
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice SYSTEM \"file://" + dtd.path +
                    "\">\n" + testpki::InvoiceXml().substr(39);
  EXPECT_EQ(VerifyText(Pki().Sign(xml, Pki().leaf)), ssValid);
}

TEST(XmlSig, UserStoreAcceptsPemAndDer) {
  auto& pki = Pki();
  std::string xml = pki.Sign(testpki::InvoiceXml(), pki.leaf);
  EXPECT_EQ(VerifyText(xml), ssValid);  // the PEM folder of the test PKI
  test::TempDir dataHome;
  std::filesystem::create_directories(dataHome.File("Velnor/certs"));
  // Pointing XDG_DATA_HOME at an empty certs folder turns the same signature from valid to
  // unverified. A DER root written there makes it valid again.
  test::ScopedEnv env("XDG_DATA_HOME", dataHome.Path());
  EXPECT_EQ(UserCertificateDir(), dataHome.File("Velnor/certs"));
  EXPECT_EQ(VerifyText(xml), ssIdentityUnverified);
  auto der = pki.root.CertDer();
  test::WriteFile(dataHome.File("Velnor/certs/root.cer"), std::string(der.begin(), der.end()));
  EXPECT_EQ(VerifyText(xml), ssValid);
}

// A relative XDG_DATA_HOME is ignored, as the base directory rules ask.
TEST(XmlSig, DefaultUserStoreIsUnderHome) {
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // Both an empty and a relative XDG_DATA_HOME fall back to HOME/.local/share.
  for (const char* value : {"", "relative/data"}) {
    test::ScopedEnv env("XDG_DATA_HOME", value);
    EXPECT_EQ(UserCertificateDir(), home + "/.local/share/Velnor/certs") << value;
  }
}

TEST(XmlSig, CertificateThatIsNoBase64Raises) {
  std::string xml = Pki().Sign(testpki::InvoiceXml(), Pki().untrustedLeaf);
  // 17 is the length of "<X509Certificate>", so "!!" goes right at the start of the Base64 text.
  size_t at = xml.find("<X509Certificate>") + 17;
  xml.insert(at, "!!");
  TTempFile file(xml);
  TXmlSig sig(file.path);
  sig.AdoptSystemStore("Root");
  try {
    sig.Verify();
    FAIL() << "no exception";
  } catch (const EXmlSig& e) {
    EXPECT_STREQ(e.what(), "Chyba při dekódování certifikátu z formátu Base64");
  }
}

TEST(XmlSig, UnreadableFileRaisesWithItsName) {
  // The element is unclosed, so reading already fails in the constructor, and the message carries
  // the file's path.
  TTempFile file("<Invoice><unclosed></Invoice>");
  try {
    TXmlSig sig(file.path);
    FAIL() << "no exception";
  } catch (const EXmlSig& e) {
    EXPECT_EQ(std::string(e.what()), "Nepodařilo se načíst soubor \"" + file.path + "\"");
  }
}

// Shutting the signature stack down must leave libxml2 and libxslt (with its EXSLT
// extensions) usable for the rest of the program.
TEST(XmlSig, RepeatedUseLeavesOtherXmlUsersWorking) {
  exsltRegisterAll();
  const std::string sheet =
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
      " xmlns:str='http://exslt.org/strings' extension-element-prefixes='str'>"
      "<xsl:output method='text'/><xsl:template match='/'>"
      "<xsl:value-of select=\"count(str:tokenize('a b c', ' "
      "'))\"/></xsl:template></xsl:stylesheet>";
  // This document is parsed before the signature checks and queried after them, to show it was not
  // freed or broken by them.
  xmlDocPtr held = xmlReadMemory("<a><b/></a>", 11, "held.xml", nullptr, 0);
  for (int round = 0; round < 3; ++round) {
    VerifyText(Pki().Sign(testpki::InvoiceXml(), Pki().leaf));
  }
  xmlXPathContextPtr xpath = xmlXPathNewContext(held);
  xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST "count(//b)", xpath);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->floatval, 1.0);
  xmlXPathFreeObject(found);
  xmlXPathFreeContext(xpath);
  xmlFreeDoc(held);

  xmlDocPtr sheetDoc =
      xmlReadMemory(sheet.data(), static_cast<int>(sheet.size()), "s.xsl", nullptr, 0);
  xsltStylesheetPtr style = xsltParseStylesheetDoc(sheetDoc);
  ASSERT_NE(style, nullptr);
  xmlDocPtr input = xmlReadMemory("<x/>", 4, "x.xml", nullptr, 0);
  xmlDocPtr result = xsltApplyStylesheet(style, input, nullptr);
  ASSERT_NE(result, nullptr);
  xmlChar* text = nullptr;
  int size = 0;
  xsltSaveResultToString(&text, &size, result, style);
  // str:tokenize splits "a b c" into three tokens, so "3" shows the EXSLT extension is still
  // registered.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), static_cast<size_t>(size)), "3");
  xmlFree(text);
  xmlFreeDoc(result);
  xmlFreeDoc(input);
  xsltFreeStylesheet(style);
}

// The published demos carry real signatures over documents that use the XPath filter for
// several signatures. Their certificates chain to no root of the test machine.
class XmlSigDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string shared = test::SharedDataDir();
    // The test skips when the shared data directory or the demo folder is missing.
    dir_ = shared.empty() ? "" : shared + "/samples/isdoc-dsig-demo";
    if (dir_.empty() || !std::filesystem::exists(dir_))
      GTEST_SKIP() << "signed demo documents not available";
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string dir_;
};

// Counts a signature as intact when only the signer's identity or the certificate's validity could
// not be confirmed.
bool IntactUnconfirmed(int status) {
  return status == ssIdentityUnverified || status == ssCertificateExpired;
}

TEST_F(XmlSigDemo, SignedDemosAreIntact) {
  for (const char* name :
       {"priklad-podepsany.isdoc", "priklad-podepsany-kvalifikovanym-certifikatem.isdoc",
        "priklad-podepsany-casove-razitko.isdoc"}) {
    int status = VerifyText(Read(name));
    EXPECT_TRUE(status == ssValid || IntactUnconfirmed(status)) << name << ": " << status;
  }
  EXPECT_EQ(VerifyText(Read("priklad.isdoc")), ssNoSignature);
  // The timestamped demo carries a second signature, at index 1.
  int second = VerifyText(Read("priklad-podepsany-casove-razitko.isdoc"), 1);
  EXPECT_TRUE(second == ssValid || IntactUnconfirmed(second)) << second;
}

// The published timestamp was made over the canonical signature value by another
// implementation: reading its properties must agree with it.
TEST_F(XmlSigDemo, PublishedTimestampCoversItsSignatureValue) {
  TTempFile file(Read("priklad-podepsany-casove-razitko.isdoc"));
  TXmlSig sig(file.path);
  sig.SetSignatureIndex(1);
  sig.AdoptSystemStore("Root");
  int status = sig.Verify();
  EXPECT_TRUE(status == ssValid || IntactUnconfirmed(status)) << status;
  const TXadesInfo& xades = sig.Xades();
  EXPECT_TRUE(xades.present);
  EXPECT_TRUE(xades.signedPropertiesSigned);
  EXPECT_EQ(xades.certificate, TSigningCertificateCheck::matches);
  std::time_t claimed = 0;
  ASSERT_TRUE(ParseXsdDateTime("2014-10-14T12:31:28Z", claimed));
  EXPECT_EQ(xades.claimedTime, claimed);
  ASSERT_EQ(xades.timestamps.size(), 1u);
  const TTimestampCheck& stamp = xades.timestamps[0];
  // Its token carries no certificate of its (demo) authority: the imprint and the name are
  // read, the signature cannot be checked.
  EXPECT_EQ(stamp.state, TTimestampState::authorityUnknown) << static_cast<int>(stamp.state);
  EXPECT_FALSE(stamp.authority.empty());
  // The token's time must lie within an hour (3600 s) of the claimed signing time.
  EXPECT_NEAR(static_cast<double>(stamp.time), static_cast<double>(claimed), 3600.0);

  // A new TXmlSig at the default index reads the first signature, which has no XAdES properties.
  TXmlSig first(file.path);  // the first signature is plain XML-DSig
  first.AdoptSystemStore("Root");
  first.Verify();
  EXPECT_FALSE(first.Xades().present);
}

TEST_F(XmlSigDemo, ChangedDemoIsInvalid) {
  // Changing the invoice number in the signed demo must make it invalid.
  std::string xml =
      testpki::ReplaceOnce(Read("priklad-podepsany.isdoc"), "FV-111999/2011", "FV-111999/2012");
  EXPECT_EQ(VerifyText(xml), ssInvalid);
}

}  // namespace
}  // namespace velnor
