// EN 16931 invoices are told by their root element and namespace whatever their name, and
// velnor-check checks them with our EN 16931 rules; ISDOC documents keep their own check.
#include <gtest/gtest.h>

#include <string>

#include "check/uCheckReport.h"
#include "check/uDocumentCheck.h"
#include "core/XmlService.h"
#include "core/uEInvoice.h"
#include "settings/uTranslate.h"
#include "support/InvoiceBuilder.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

namespace {

using velnor::CheckOutcome;
using velnor::EInvoiceSyntax;
namespace xml = velnor::xml;

// The namespace of a UBL Invoice root. The detection test also puts a CrossIndustryInvoice root in
// it, to show that a root name in the wrong namespace is not recognised.
const std::string kUblNs = "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
const std::string kCbc = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";

// Parses the text, with an EXPECT failure if it is not well-formed, and returns what
// DetectEInvoice reports for the whole document.
velnor::EInvoiceKind Detect(const std::string& text) {
  auto doc = xml::Document::create();
  EXPECT_TRUE(doc->loadXML(text)) << text;
  return velnor::DetectEInvoice(*doc);
}

// The spaces around the first CustomizationID must be trimmed from the reported customization. A
// CreditNote without one reports an empty customization. An Invoice in the ISDOC namespace, or in
// no namespace, is not an EN 16931 syntax.
TEST(EInvoiceFormat, RootElementAndNamespaceDecide) {
  struct Case {
    std::string xml;
    EInvoiceSyntax syntax;
    std::string format, customization;
  } const cases[] = {
      {"<Invoice xmlns='" + kUblNs + "' xmlns:cbc='" + kCbc +
           "'><cbc:CustomizationID> urn:cen.eu:en16931:2017 </cbc:CustomizationID></Invoice>",
       EInvoiceSyntax::Ubl, "UBL Invoice", "urn:cen.eu:en16931:2017"},
      {"<cn:CreditNote xmlns:cn='urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2'/>", EInvoiceSyntax::Ubl,
       "UBL CreditNote", ""},
      {"<rsm:CrossIndustryInvoice xmlns:rsm='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100' "
       "xmlns:ram='urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100'>"
       "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter>"
       "<ram:ID>urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended</ram:ID>"
       "</ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext></rsm:CrossIndustryInvoice>",
       EInvoiceSyntax::Cii, "CII", "urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended"},
      // The right names in other namespaces, and ISDOC itself, are none of them.
      {"<Invoice xmlns='http://isdoc.cz/namespace/2013' version='6.0.2'/>", EInvoiceSyntax::None, "", ""},
      {"<Invoice/>", EInvoiceSyntax::None, "", ""},
      {"<CrossIndustryInvoice xmlns='" + kUblNs + "'/>", EInvoiceSyntax::None, "", ""},
  };
  for (const auto& c : cases) {
    const auto kind = Detect(c.xml);
    EXPECT_EQ(kind.syntax, c.syntax) << c.xml;
    EXPECT_EQ(kind.format, c.format) << c.xml;
    EXPECT_EQ(kind.customization, c.customization) << c.xml;
  }
}

// Maps a specification identifier, whole or with its #compliant or #conformant suffix, to a
// guideline name. Unknown and empty identifiers give an empty name.
TEST(EInvoiceFormat, GuidelinesByTheirSpecificationIdentifier) {
  const std::pair<const char*, const char*> cases[] = {
      {"urn:cen.eu:en16931:2017", "EN 16931"},
      {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", "XRechnung"},
      {"urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0", "Peppol BIS Billing 3.0"},
      {"urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", "Factur-X EXTENDED"},
      {"urn:factur-x.eu:1p0:basicwl", "Factur-X BASICWL"},
      {"urn:cen.eu:en16931:2017#conformant#urn:zugferd.de:2p0:extended", "ZUGFeRD EXTENDED"},
      {"urn:example:other", ""},
      {"", ""},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(velnor::GuidelineName(id), name) << id;
}

// Checks one file with CRL checking and trusted lists switched off, using a fresh checker for each
// call.
velnor::DocumentCheckResult CheckFile(const std::string& path) {
  velnor::CheckOptions options;
  options.crlCheck = false;
  options.trustedLists = velnor::CheckOptions::TrustedLists::off;
  velnor::DocumentChecker checker(options);
  return checker.Check(path);
}

// Joins every message text, one per line, for use as the failure output of the EXPECTs.
std::string AllText(const velnor::DocumentCheckResult& r) {
  std::string out;
  for (const auto& m : r.messages) out += m.text + "\n";
  return out;
}

// An invoice that breaks a rule is invalid with the rule's id; the same invoice whole is in
// order. The name does not matter: the check goes by the root element.
TEST(EInvoiceCheck, UblInvoiceIsJudgedByOurRulesWhateverItsName) {
  // The example path is built even when the variable is unset, but it is used only after the skip
  // has ruled that case out.
  const char* shared = getenv("VELNOR_SHARED_DIR");
  const std::string example = std::string(shared ? shared : "") + "/en16931/ubl/examples/ubl-tc434-example1.xml";
  if (!shared || !velnor::test::FileExists(example)) GTEST_SKIP() << "the official UBL examples are not there";
  velnor::test::TempDir dir;
  // The copy gets an .isdoc name, so a pass shows that detection ignores the file name.
  const std::string good = dir.File("invoice.isdoc");
  velnor::test::WriteFile(good, velnor::test::ReadFile(example));
  const auto ok = CheckFile(good);
  EXPECT_EQ(ok.outcome, CheckOutcome::Ok) << AllText(ok);
  EXPECT_EQ(ok.format, "UBL Invoice");
  EXPECT_EQ(ok.customization, "urn:cen.eu:en16931:2017");
  EXPECT_EQ(ok.guideline, "EN 16931");
  EXPECT_EQ(ok.id, "12115118");
  EXPECT_TRUE(ok.messages.empty()) << AllText(ok);
  EXPECT_FALSE(ok.HasFindings(false));
  ASSERT_EQ(ok.warnings.size(), 1u);  // the neutral note: no signature in this format
  // The format and customization must appear next to each other, in this order, in the JSON report
  // entry.
  EXPECT_NE(velnor::ReportJsonEntry(ok).find(R"("format":"UBL Invoice","customization":"urn:cen.eu:en16931:2017")"),
            std::string::npos)
      << velnor::ReportJsonEntry(ok);

  std::string text = velnor::test::ReadFile(example);
  const std::string payable = "<cbc:PayableAmount currencyID=\"EUR\">";
  // Finds the first PayableAmount start tag in EUR. The test stops here if the example has none,
  // since the mutation would then be meaningless.
  const size_t at = text.find(payable);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + payable.size(), "1");  // 1 before the amount: another amount due
  const std::string bad = dir.File("changed.xml");
  velnor::test::WriteFile(bad, text);
  const auto invalid = CheckFile(bad);
  EXPECT_EQ(invalid.outcome, CheckOutcome::Invalid);
  // The id must appear in square brackets in some message text.
  EXPECT_NE(AllText(invalid).find("[BR-CO-16]"), std::string::npos) << AllText(invalid);
  EXPECT_TRUE(invalid.HasFindings(false));
}

// An empty CII document is recognised as CII but is Invalid, with a message saying its rules are
// not available. The ISDOC built from default settings passes as version 5.3. Malformed XML, even
// in the UBL namespace, is Unreadable rather than Invalid.
TEST(EInvoiceCheck, CiiFailsUntilItsRulesAreThereAndIsdocKeepsItsCheck) {
  velnor::test::TempDir dir;
  const std::string cii = dir.File("cii.xml");
  velnor::test::WriteFile(cii,
                          "<rsm:CrossIndustryInvoice xmlns:rsm='urn:un:unece:uncefact:data:standard:"
                          "CrossIndustryInvoice:100'/>");
  const auto unchecked = CheckFile(cii);
  EXPECT_EQ(unchecked.format, "CII");
  EXPECT_EQ(unchecked.outcome, CheckOutcome::Invalid) << "a document no rules checked never passes";
  // Compares against the text that Translate gives for the Czech source string, so the check
  // follows the active translation.
  EXPECT_NE(AllText(unchecked).find(velnor::Translate("Pravidla EN 16931 pro syntaxi CII zatím nejsou k dispozici.")),
            std::string::npos);

  const std::string isdoc = dir.File("invoice.isdoc");
  velnor::test::WriteFile(isdoc, velnor::test::BuildInvoice({}));
  const auto control = CheckFile(isdoc);
  EXPECT_EQ(control.format, "ISDOC");
  EXPECT_EQ(control.outcome, CheckOutcome::Ok) << AllText(control);
  EXPECT_EQ(control.version, "5.3");

  const std::string broken = dir.File("broken.xml");
  velnor::test::WriteFile(broken, "<Invoice xmlns='" + kUblNs + "'><unclosed></Invoice>");
  EXPECT_EQ(CheckFile(broken).outcome, CheckOutcome::Unreadable);
}

// A PDF that carries no ISDOC invoice but an EN 16931 one under a Factur-X or XRechnung name
// is checked as that invoice; an ISDOC.PDF keeps its own check.
TEST(EInvoiceCheck, PdfsCarryingAnEn16931Invoice) {
  velnor::test::TempDir dir;
  // Builds an attachment whose key, F and UF names are all the given name, with the Alternative
  // relationship and the XML as its content.
  auto embedded = [](const std::string& name, const std::string& xml) {
    velnor::test::PdfFile file;
    file.key = file.f = file.uf = name;
    file.relationship = "Alternative";
    file.content = xml;
    return file;
  };
  const std::string cii =
      "<rsm:CrossIndustryInvoice xmlns:rsm='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100'/>";
  velnor::test::PdfSpec facturx;
  facturx.files = {embedded("factur-x.xml", cii)};
  velnor::test::WritePdf(dir.File("facturx.pdf"), facturx);
  // A PDF whose only attachment is the CII document reports its format, the PDF flag and PDF/A
  // level 3A. It is still Invalid, for lack of CII rules.
  const auto r = CheckFile(dir.File("facturx.pdf"));
  EXPECT_EQ(r.format, "CII");
  EXPECT_TRUE(r.pdf);
  EXPECT_EQ(r.pdfa, "3A");
  EXPECT_EQ(r.outcome, CheckOutcome::Invalid);

  const char* shared = getenv("VELNOR_SHARED_DIR");
  const std::string example = std::string(shared ? shared : "") + "/en16931/ubl/examples/ubl-tc434-example2.xml";
  // Runs only when the example exists. The first attachment is not an invoice, so the UBL invoice
  // must be found even though it comes second.
  if (shared && velnor::test::FileExists(example)) {
    velnor::test::PdfSpec xrechnung;
    xrechnung.files = {embedded("notes.xml", "<notes/>"), embedded("xrechnung.xml", velnor::test::ReadFile(example))};
    velnor::test::WritePdf(dir.File("xrechnung.pdf"), xrechnung);
    const auto ubl = CheckFile(dir.File("xrechnung.pdf"));
    EXPECT_EQ(ubl.format, "UBL Invoice");
    EXPECT_EQ(ubl.outcome, CheckOutcome::Ok) << AllText(ubl);
  }

  velnor::test::PdfSpec isdocPdf;
  // The PDF carries both an ISDOC invoice and the CII attachment. The check must report ISDOC and
  // pass, so the failing CII attachment does not decide the outcome.
  isdocPdf.files = {velnor::test::InvoiceFile(velnor::test::BuildInvoice({})), embedded("factur-x.xml", cii)};
  velnor::test::WritePdf(dir.File("invoice-isdoc.pdf"), isdocPdf);
  const auto control = CheckFile(dir.File("invoice-isdoc.pdf"));
  EXPECT_EQ(control.format, "ISDOC");
  EXPECT_EQ(control.outcome, CheckOutcome::Ok) << AllText(control);
}

}  // namespace
