// Locating the findings of the business rules costs work in proportion to the document: a
// document whose every line fails a rule is checked with the XPath work of a valid one times a
// constant, not times its line count. Elements no rule names cost no work at all: the rules look
// their elements up in the XML service's element index instead of walking the whole document
// once per element name. Measured as libxml2's count of XPath operations (steps and nodes
// visited), which is independent of the machine and its load, and where the machine lets a
// process read it, as the processor's count of instructions.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxslt/extensions.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <climits>
#include <cstdint>
#include <iostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/XmlService.h"
#include "core/XsltElementIndex.h"
#include "core/uXMLUtils.h"
#include "support/InstructionCounter.h"
#include "support/InvoiceBuilder.h"

namespace {

struct Work {
  unsigned long operations = 0;
  std::uint64_t instructions = 0;  // 0 where the processor's counter cannot be read
  size_t failures = 0;
  std::string report;
};

// Runs the rules of a version over the invoice, set up as the viewer sets them up, and counts
// the XPath work and the failed asserts. blockLines: the lines checked at a time (0: as built).
Work RulesWork(const std::string& invoice, const std::string& version = "5.3", int blockLines = 0) {
  velnor::xml::InitXmlLibraries();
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
    static velnor::test::InstructionCounter counter;
    xmlDocPtr svrl = nullptr;
    work.instructions = counter.Count([&] {
      const std::string block = std::to_string(blockLines);
      const char* params[] = {"sch-chunk-size", block.c_str(), nullptr};
      svrl = xsltApplyStylesheetUser(sheet, doc, blockLines != 0 ? params : nullptr, nullptr,
                                     nullptr, context);
    });
    work.operations = context->xpathCtxt->opCount;
    EXPECT_NE(svrl, nullptr);
    if (svrl) {
      xmlChar* text = nullptr;
      int size = 0;
      xsltSaveResultToString(&text, &size, svrl, sheet);
      const std::string report(reinterpret_cast<const char*>(text), size > 0 ? size : 0);
      xmlFree(text);
      work.report = report;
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

// A valid invoice in a foreign currency with deposits, so that every rule has elements to check.
std::string FullInvoice(const std::string& version, int lines) {
  velnor::test::InvoiceSpec spec;
  spec.version = version;
  spec.foreignCurrency = spec.deposits = true;
  spec.lines = lines;
  return velnor::test::BuildInvoice(spec);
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
    const Work small = RulesWork(FullInvoice(version, 1000), version);
    const Work large = RulesWork(FullInvoice(version, 10000), version);
    ASSERT_EQ(small.failures + large.failures, 0u);
    ASSERT_GT(small.operations, 0u);
    const double growth = static_cast<double>(large.operations) / small.operations;
    std::cout << "[ work     ] rules " << version << ": " << small.operations << " -> "
              << large.operations << " operations for x10 lines (x" << growth << ")" << std::endl;
    EXPECT_LE(growth, 11.0);
  }
}

// The instructions of the rules grow with the lines as well: ten times the lines, at most 10.2
// times the instructions. Checked where the processor's counter can be read.
TEST(RuleLocations, ValidDocumentsCostInstructionsInProportionToTheirLines) {
  const velnor::test::InstructionCounter counter;
  if (!counter.available()) GTEST_SKIP() << counter.problem();
  xmlInitParser();
  for (const char* version : {"5.3", "6.0.2"}) {
    SCOPED_TRACE(version);
    const Work small = RulesWork(FullInvoice(version, 1000), version);
    const Work large = RulesWork(FullInvoice(version, 10000), version);
    ASSERT_GT(small.instructions, 0u);
    const double growth = static_cast<double>(large.instructions) / small.instructions;
    std::cout << "[ work     ] rules " << version << ": " << small.instructions << " -> "
              << large.instructions << " instructions for x10 lines (x" << growth << ")"
              << std::endl;
    EXPECT_LE(growth, 10.2);
  }
}

// A large invoice does not fit the processor's cache, so every walk over the whole document
// reads it from memory again: walking it once per checked element name made the rules grow
// faster than the document. Elements that no rule names must cost the rules (almost) no work.
TEST(RuleLocations, ElementsNoRuleNamesCostTheRulesNoWork) {
  const int padding = 20000;
  std::string extra = "<Padding>";
  for (int i = 0; i < padding; ++i) extra += "<p/>";
  extra += "</Padding>";
  for (const char* version : {"5.3", "6.0.2"}) {
    SCOPED_TRACE(version);
    const std::string invoice = FullInvoice(version, 100);
    const size_t end = invoice.rfind("</Invoice>");
    ASSERT_NE(end, std::string::npos);
    const Work plain = RulesWork(invoice, version);
    const Work padded = RulesWork(invoice.substr(0, end) + extra + invoice.substr(end), version);
    ASSERT_EQ(plain.failures + padded.failures, 0u);
    ASSERT_GE(padded.operations, plain.operations);
    // One walk visits each padding element once; one walk per name visited them dozens of times.
    EXPECT_LE(padded.operations - plain.operations, static_cast<unsigned long>(padding))
        << plain.operations << " -> " << padded.operations;
  }
}

// Without the element index (plain libxslt, as xsltproc runs them) the rules walk the document
// instead, and find the same: every finding, its location and its text. With the index they
// check the lines a block at a time: blocks as built, blocks of 7 lines (the last one partial);
// lines under two parents and a block size below 1 make them check one check after the other.
TEST(RuleLocations, RulesReportTheSameWithoutTheElementIndex) {
  for (const char* version : {"5.3", "6.0.2"}) {
    SCOPED_TRACE(version);
    const int lines = 30;
    // Line amounts that do not add up, and lines and deposits without their foreign amounts.
    std::string invoice = FullInvoice(version, lines);
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"<LineExtensionTaxAmount>", "<LineExtensionTaxAmount>9"},
             {"<LineExtensionAmountCurr>[^<]*</LineExtensionAmountCurr>", ""},
             {"<DepositAmountCurr>[^<]*</DepositAmountCurr>", ""}})
      invoice = std::regex_replace(invoice, std::regex(from), to);
    std::string split = invoice;
    size_t middle = split.find("<InvoiceLine>");
    for (int i = 0; i < lines / 2 && middle != std::string::npos; ++i)
      middle = split.find("<InvoiceLine>", middle + 1);
    ASSERT_NE(middle, std::string::npos);
    split.insert(middle, "</InvoiceLines><InvoiceLines>");
    for (const auto& [document, blockLines] :
         std::vector<std::pair<std::string, int>>{
             {invoice, 0}, {invoice, 7}, {split, 7}, {invoice, -7}}) {
      SCOPED_TRACE(blockLines);
      const Work indexed = RulesWork(document, version, blockLines);
      xsltUnregisterExtModuleFunction(
          reinterpret_cast<const xmlChar*>("elements"),
          reinterpret_cast<const xmlChar*>(velnor::xml::kElementIndexNamespace));
      const Work walked = RulesWork(document, version);
      velnor::xml::RegisterElementIndex();
      EXPECT_GE(indexed.failures, 2u * lines);
      EXPECT_EQ(indexed.report, walked.report);
      EXPECT_LT(indexed.operations, walked.operations);
    }
  }
}

}  // namespace
