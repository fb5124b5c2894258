// Locating the findings of the business rules costs work in proportion to the document: a
// document whose every line fails a rule is checked with the XPath work of a valid one times a
// constant, not times its line count. Measured as libxml2's count of XPath operations (steps
// and nodes visited), which is independent of the machine and its load.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <climits>
#include <iostream>
#include <regex>
#include <string>

#include "core/uXMLUtils.h"
#include "support/InvoiceBuilder.h"

namespace {

struct Work {
  unsigned long operations = 0;
  size_t failures = 0;
};

// Runs the rules of a version over the invoice and counts the XPath work and the failed asserts.
Work RulesWork(const std::string& invoice, const std::string& version = "5.3") {
  const std::string rules =
      velnor::TemplatesDir() + "/isdoc-invoice-" + version + "-check-schematron_en.xsl";
  xsltStylesheetPtr sheet =
      xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(rules.c_str()));
  EXPECT_NE(sheet, nullptr) << rules;
  xmlDocPtr doc = xmlReadMemory(invoice.data(), static_cast<int>(invoice.size()), "invoice.isdoc",
                                nullptr, XML_PARSE_NONET);
  EXPECT_NE(doc, nullptr);
  Work work;
  if (sheet && doc) {
    xsltTransformContextPtr context = xsltNewTransformContext(sheet, doc);
    // The operation counter runs only under a limit; this one is never reached.
    context->xpathCtxt->opLimit = ULONG_MAX;
    context->xpathCtxt->opCount = 0;
    xmlDocPtr svrl = xsltApplyStylesheetUser(sheet, doc, nullptr, nullptr, nullptr, context);
    work.operations = context->xpathCtxt->opCount;
    EXPECT_NE(svrl, nullptr);
    if (svrl) {
      xmlChar* text = nullptr;
      int size = 0;
      xsltSaveResultToString(&text, &size, svrl, sheet);
      const std::string report(reinterpret_cast<const char*>(text), size > 0 ? size : 0);
      xmlFree(text);
      static const std::regex failed("<svrl:failed-assert\\b");
      work.failures = static_cast<size_t>(std::distance(
          std::sregex_iterator(report.begin(), report.end(), failed), std::sregex_iterator()));
      xmlFreeDoc(svrl);
    }
    xsltFreeTransformContext(context);
  }
  if (doc) xmlFreeDoc(doc);
  if (sheet) xsltFreeStylesheet(sheet);
  return work;
}

// An invoice of the given size whose every line states a tax that does not add up.
std::string FailingInvoice(int lines) {
  velnor::test::InvoiceSpec spec;
  spec.version = "5.3";
  spec.lines = lines;
  static const std::regex tax("<LineExtensionTaxAmount>");
  return std::regex_replace(velnor::test::BuildInvoice(spec), tax, "<LineExtensionTaxAmount>9");
}

TEST(RuleLocations, FailingLinesCostWorkInProportionToTheDocument) {
  xmlInitParser();
  const int small = 400, large = 4000;
  const Work valid = RulesWork([&] {
    velnor::test::InvoiceSpec spec;
    spec.version = "5.3";
    spec.lines = large;
    return velnor::test::BuildInvoice(spec);
  }());
  const Work failingSmall = RulesWork(FailingInvoice(small));
  const Work failingLarge = RulesWork(FailingInvoice(large));
  ASSERT_EQ(valid.failures, 0u);
  // Every line fails at least once, so there is a location for each.
  ASSERT_GE(failingSmall.failures, static_cast<size_t>(small));
  ASSERT_GE(failingLarge.failures, static_cast<size_t>(large));
  ASSERT_GT(failingSmall.operations, 0u) << "libxml2 counts no XPath operations";

  // Ten times the lines: about ten times the work (a sibling count per finding gave a hundred).
  const double growth = static_cast<double>(failingLarge.operations) / failingSmall.operations;
  EXPECT_LE(growth, 12.0) << failingSmall.operations << " -> " << failingLarge.operations;
  // The failing document costs a small multiple of the valid one of the same size.
  EXPECT_LE(failingLarge.operations, 3 * valid.operations)
      << "valid " << valid.operations << ", failing " << failingLarge.operations;
}

// Every check costs work in proportion to the lines: ten times the lines, at most eleven times
// the work, in the 5.3 rules and in the 6.0.2 rules alike.
TEST(RuleLocations, ValidDocumentsCostWorkInProportionToTheirLines) {
  xmlInitParser();
  for (const char* version : {"5.3", "6.0.2"}) {
    SCOPED_TRACE(version);
    velnor::test::InvoiceSpec spec;
    spec.version = version;
    spec.foreignCurrency = spec.deposits = true;
    spec.lines = 1000;
    const Work small = RulesWork(velnor::test::BuildInvoice(spec), version);
    spec.lines = 10000;
    const Work large = RulesWork(velnor::test::BuildInvoice(spec), version);
    ASSERT_EQ(small.failures + large.failures, 0u);
    ASSERT_GT(small.operations, 0u);
    const double growth = static_cast<double>(large.operations) / small.operations;
    std::cout << "[ work     ] rules " << version << ": " << small.operations << " -> "
              << large.operations << " operations for x10 lines (x" << growth << ")" << std::endl;
    EXPECT_LE(growth, 11.0);
  }
}

}  // namespace
