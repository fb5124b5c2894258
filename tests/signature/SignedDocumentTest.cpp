// The whole road of a signed invoice: opened as a document (plain and in an archive),
// its tree copied, written out and verified.
#include <gtest/gtest.h>

#include <optional>

#include "TestPki.h"
#include "core/uISDoc.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "signature/uSignature.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

using testpki::TTestPki;

// Accepts any invoice: the signatures, not the checks, are under test here.
class SignedDocumentTest : public ::testing::Test {
 protected:
  // Writes three stub templates into a fresh folder and sets VELNOR_TEMPLATES_DIR to it before the
  // test context is created. The schema accepts any Invoice content, and the two stylesheets
  // produce an empty report, so only the signatures decide the results.
  void SetUp() override {
    templates_.emplace();
    // The single element allows any children and attributes and skips their contents, so every
    // invoice below validates.
    test::WriteFile(templates_->File("isdoc-invoice-5.3-dsig.xsd"),
                    R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="http://isdoc.cz/namespace/invoice"
           elementFormDefault="qualified">
  <xs:element name="Invoice">
    <xs:complexType>
      <xs:sequence><xs:any namespace="##any" processContents="skip" minOccurs="0" maxOccurs="unbounded"/></xs:sequence>
      <xs:anyAttribute processContents="skip"/>
    </xs:complexType>
  </xs:element>
</xs:schema>
)");
    // The name joins SchematronVersionFor("5.3") and CurrentLanguage(). For any input this
    // stylesheet emits one empty svrl:schematron-output.
    test::WriteFile(
        templates_->File("isdoc-invoice-" + SchematronVersionFor("5.3") + "-check-schematron_" +
                         CurrentLanguage() + ".xsl"),
        R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:svrl="http://purl.oclc.org/dsdl/svrl">
  <xsl:template match="/"><svrl:schematron-output/></xsl:template>
</xsl:stylesheet>
)");
    // Matches the root, outputs nothing and uses text output, so the rendered result is empty.
    test::WriteFile(
        templates_->File("isdoc-invoice-result-schematron-svrl.xsl"),
        R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/"/>
</xsl:stylesheet>
)");
    env_.emplace("VELNOR_TEMPLATES_DIR", templates_->Path());
    context_ = test::TestContext::Create();
    // Problems raise errors instead of being logged, so a broken fixture fails the test.
    context_->raiseErrors = true;
    context_->tempFolder = docs_.Path();
  }

  // Opens the file as a fresh document with CRL checking turned off, so no revocation list is
  // fetched. It returns the status of the signature that Worst(true) picks.
  int WorstStatusOf(const std::string& path) {
    auto document = TISDocument::Create(path, context_);
    TISDocSignatures signatures(context_);
    signatures.SetCRLCheckEnabled(false);
    signatures.SetDocument(document);
    return signatures.Worst(true)->Status();
  }

  // The invoice holds an escaped ampersand, non-ASCII text and an amount with a space. PlainFile
  // tampers with that amount string.
  static std::string Invoice() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Invoice xmlns=\"http://isdoc.cz/namespace/invoice\" version=\"5.3\">\n"
           "  <ID>FV-7/2026</ID>\n"
           "  <Note>Platba převodem, splatnost 14 dní &amp; bez slevy</Note>\n"
           "  <PayableAmount>4 840.00</PayableAmount>\n"
           "</Invoice>\n";
  }

  // Members are destroyed in reverse order: context_, then docs_, then the environment override,
  // then the template folder.
  std::optional<test::TempDir> templates_;
  std::optional<test::ScopedEnv> env_;
  test::TempDir docs_;
  std::shared_ptr<test::TestContext> context_;
};

TEST_F(SignedDocumentTest, PlainFile) {
  auto& pki = TTestPki::Get();
  std::string signedXml = pki.Sign(Invoice(), pki.leaf);
  test::WriteFile(docs_.File("signed.isdoc"), signedXml);
  EXPECT_EQ(WorstStatusOf(docs_.File("signed.isdoc")), ssValid);

  // Changing a single digit of the amount after signing must turn the result from ssValid into
  // ssInvalid.
  test::WriteFile(docs_.File("changed.isdoc"),
                  testpki::ReplaceOnce(signedXml, "4 840.00", "4 841.00"));
  EXPECT_EQ(WorstStatusOf(docs_.File("changed.isdoc")), ssInvalid);
}

TEST_F(SignedDocumentTest, ArchiveWithTwoSignatures) {
  auto& pki = TTestPki::Get();
  // Signs twice. The inner signature uses leaf, which chains to the trusted root. The outer one
  // uses untrustedLeaf, which is issued by otherCa.
  std::string signedXml = pki.Sign(pki.Sign(Invoice(), pki.leaf), pki.untrustedLeaf);
  // The archive also carries a non-XML attachment next to the signed invoice.
  test::WriteZip(docs_.File("signed.isdocx"),
                 {{"faktura.isdoc", signedXml}, {"priloha.txt", "příloha"}});
  auto document = TISDocument::Create(docs_.File("signed.isdocx"), context_);
  TISDocSignatures signatures(context_);
  signatures.SetCRLCheckEnabled(false);
  signatures.SetDocument(document);
  // ASSERT stops the test here, so Get(1) is never reached when fewer than two signatures are
  // found.
  ASSERT_EQ(signatures.Count(), 2);
  EXPECT_EQ(signatures.Get(0)->Status(), ssValid);
  EXPECT_EQ(signatures.Get(1)->Status(), ssIdentityUnverified);
  // Compares pointers, so Worst(false) must return the very object that Get(1) returns.
  EXPECT_EQ(signatures.Worst(false), signatures.Get(1));
}

}  // namespace
}  // namespace velnor
