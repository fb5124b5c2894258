// The example archive made at build time (bin/example/velnor-example.isdocx): it opens through
// the document loader with the installed schemas and rules without any finding, and both of
// its supplements pass their checks.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/XmlService.h"
#include "core/uISDoc.h"
#include "invoice/iISDocInvoice.h"
#include "core/uXMLUtils.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

// The path is built from the compile-time VELNOR_BIN_DIR, and the file exists only after the build
// has made it. The first test asserts its presence before anything else.
const std::string kExample = std::string(VELNOR_BIN_DIR) + "/example/velnor-example.isdocx";

TEST(ExampleInvoice, OpensWithoutFindingsAndItsSupplementsCheck) {
  ASSERT_TRUE(test::FileExists(kExample)) << kExample;
  auto context = test::TestContext::Create();
  context->raiseErrors = true;  // a finding fails the test with its text
  test::TempDir temps;
  // Temporary files made while loading go into this folder and are removed with it, in addition to
  // the context unlinking its recorded names.
  context->tempFolder = temps.Path();
  auto document = TISDocument::Create(kExample, context);

  EXPECT_EQ(context->messages->Count(), 0) << context->messages->GetLastText();
  EXPECT_EQ(context->errorPreviews, 0);
  EXPECT_EQ(document->Version(), "5.3");
  EXPECT_FALSE(document->IsPlainFile());
  EXPECT_EQ(document->DocumentType(), 1);
  EXPECT_EQ(document->ID(), "FV-2026-0412");

  int lines = 0;
  auto it = document->InvoiceLines();
  // The iterators' First and Next return false when no element is left, so this counts every
  // invoice line.
  for (bool more = it->First(); more; more = it->Next()) ++lines;
  EXPECT_GE(lines, 6);
  EXPECT_LE(lines, 8);
  std::map<double, int> rates;
  auto subtotals = document->TaxTotal()->TaxSubTotals();
  for (bool more = subtotals->First(); more; more = subtotals->Next())
    ++rates[subtotals->Current()->TaxCategory()->Percent()];
  // One subtotal at 12 % and one at 21 %. Both percentages are exact as doubles, so they work as
  // map keys.
  EXPECT_EQ(rates, (std::map<double, int>{{12, 1}, {21, 1}}));
  auto payment = document->PaymentMeans()->Payments();
  // This is an ASSERT because Current is called on the next line.
  ASSERT_TRUE(payment->First());
  EXPECT_EQ(payment->Current()->PaymentMeansCode(), 42);

  // name -> preview flag
  std::map<std::string, bool> supplements;
  auto list = document->Supplements();
  for (bool more = list->First(); more; more = list->Next()) {
    auto supplement = list->Current();
    SCOPED_TRACE(supplement->FileName());
    EXPECT_TRUE(supplement->Exists());
    EXPECT_TRUE(supplement->CheckDigest());
    EXPECT_TRUE(supplement->Check()) << supplement->MessageText(0);
    EXPECT_EQ(supplement->DigestMethod(), "http://www.w3.org/2001/04/xmlenc#sha256");
    std::string bytes;
    supplement->SaveToStream(bytes);
    if (supplement->FileName().ends_with(".png")) {
      EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    } else {
      EXPECT_EQ(bytes.substr(0, 8), "%PDF-1.4");
      // The cross-reference table points at every object it lists.
      const auto startxref = bytes.rfind("startxref\n");
      ASSERT_NE(startxref, std::string::npos);
      const size_t xref = std::stoul(bytes.substr(startxref + 10));
      ASSERT_EQ(bytes.compare(xref, 7, "xref\n0 "), 0);
      // Entries start on the line after the header. Each entry is 20 bytes long and begins with a
      // 10-digit offset. Entry 0 is the free-list head, so the loop starts at 1. For example,
      // object 3 is read at entries + 60, and the bytes at its offset must read "3 0 obj".
      const size_t entries = bytes.find('\n', xref + 7) + 1;
      const int count = std::stoi(bytes.substr(xref + 7));
      // The count includes entry 0, so at least 7 means at least six real objects.
      EXPECT_GE(count, 7);
      for (int object = 1; object < count; ++object) {
        const size_t offset = std::stoul(bytes.substr(entries + 20 * object, 10));
        EXPECT_EQ(bytes.substr(offset, std::to_string(object).size() + 6),
                  std::to_string(object) + " 0 obj")
            << object;
      }
    }
    // Keyed by file name, so the final comparison requires exactly these two supplements with
    // these preview flags.
    supplements[supplement->FileName()] = supplement->IsPreview();
  }
  EXPECT_EQ(supplements, (std::map<std::string, bool>{{"dodaci-list.pdf", true},
                                                       {"razitko.png", false}}));
}

// Loads the archive the same way as the first test, then runs the Czech view stylesheet on the
// parsed tree. The amount is expected with non-breaking spaces as separators.
TEST(ExampleInvoice, RendersInTheViewTemplate) {
  auto context = test::TestContext::Create();
  context->raiseErrors = true;
  test::TempDir temps;
  context->tempFolder = temps.Path();
  auto document = TISDocument::Create(kExample, context);
  auto sheet = xml::XsltTemplate::cachedFile(TemplatesDir() + "/cs/default-5.0.xsl");
  std::string html, error;
  ASSERT_TRUE(sheet->transform(*document->XMLDocument(), {}, html, &error)) << error;
  EXPECT_NE(html.find("Kancelářské potřeby Morava s.r.o."), std::string::npos);
  EXPECT_NE(html.find("23\u00a0449,00\u00a0CZK"), std::string::npos) << "the payable amount";
  EXPECT_NE(html.find("dodaci-list.pdf"), std::string::npos);
}

}  // namespace
}  // namespace velnor
