// The rule compiler's exact decimals (vn:dec, vn:dec-sum, vn:cents): the sums the EN 16931
// rules compare, where binary doubles are off by a trace.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "core/XmlService.h"
#include "support/TestSupport.h"

namespace {

namespace xml = velnor::xml;

// One rule per check; each assert fails when its test is false.
const char* const kSchema = R"sch(<sch:schema xmlns:sch="http://purl.oclc.org/dsdl/schematron" queryBinding="xslt">
  <sch:title>decimals</sch:title>
  <sch:ns prefix="t" uri="urn:test"/>
  <sch:pattern id="p"><sch:rule context="case">
    <sch:assert id="exact" test="vn:dec(a) - vn:dec(b) = vn:dec(c)">difference</sch:assert>
    <sch:assert id="double" test="number(a) - number(b) = number(c)">difference</sch:assert>
    <sch:assert id="sum" test="vn:dec-sum(n) = vn:dec(c)">sum</sch:assert>
    <sch:assert id="cents" test="vn:cents(vn:dec-sum(n)) = vn:dec(c)">rounded sum</sch:assert>
  </sch:rule></sch:pattern>
</sch:schema>)sch";

// Runs the compiled rules over one case document and returns the ids of the asserts that failed;
// an empty set means every assert held.
std::set<std::string> Failed(const std::string& caseXml) {
  // The schema is compiled once, on the first call, by the Schematron-compiling stylesheet with
  // lang set to en; later calls reuse the same template. A failed load or transform here is only
  // an EXPECT failure, so the lambda still returns whatever compileString yields.
  static const xml::XsltTemplatePtr rules = [] {
    auto compiler = xml::XsltTemplate::compileFile(std::string(VELNOR_SOURCE_DIR) +
                                                   "/templates/rules/schematron-compile.xsl");
    auto schema = xml::Document::create();
    EXPECT_TRUE(schema->loadXML(kSchema));
    std::string compiled, error;
    EXPECT_TRUE(compiler->transform(*schema, {{"lang", "en"}}, compiled, &error)) << error;
    return xml::XsltTemplate::compileString(compiled);
  }();
  auto doc = xml::Document::create();
  EXPECT_TRUE(doc->loadXML(caseXml));
  std::string svrl, error;
  EXPECT_TRUE(rules->transform(*doc, {}, svrl, &error)) << error;
  std::set<std::string> ids;
  // Matches each failed-assert start tag up to its first id attribute and captures the attribute's
  // value; [^>] keeps every match inside one tag.
  static const std::regex id("failed-assert[^>]*? id=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(svrl.begin(), svrl.end(), id); it != std::sregex_iterator(); ++it)
    ids.insert((*it)[1]);
  return ids;
}

struct DecimalCase {
  const char* a;
  const char* b;
  const char* c;  // a - b and the sum of a and b's terms
  // The ids expected in the report, compared as a set, so their order does not matter.
  std::set<std::string> failed;
};

TEST(DecimalRules, DifferencesCompareExactlyWhereDoublesDoNot) {
  // No case has n elements, so vn:dec-sum(n) is 0 and the sum and cents asserts hold only where c
  // is 0. In 1.00 - 0.5 = 0.49 the true difference is 0.5, so every assert fails. With an empty a,
  // exact and double fail while sum and cents hold, because c is 0.
  const DecimalCase cases[] = {
      {"250.33", "100.1", "150.23", {"double", "sum", "cents"}},
      {"0.3", "0.1", "0.2", {"double", "sum", "cents"}},
      {"+1.50", ".5", "1", {"double", "sum", "cents"}},  // number() reads no "+"
      {"-0.1", "0.2", "-0.3", {"double", "sum", "cents"}},
      {"100", "0.01", "99.99", {"sum", "cents"}},
      {"1.00", "0.5", "0.49", {"exact", "double", "sum", "cents"}},
      {"", "0", "0", {"exact", "double"}},  // no value equals nothing
  };
  for (const auto& c : cases) {
    // Wraps a, b and c in a case element, the rule's context. The values go in unescaped, so they
    // must not contain markup.
    const std::string doc = std::string("<case><a>") + c.a + "</a><b>" + c.b + "</b><c>" + c.c + "</c></case>";
    EXPECT_EQ(Failed(doc), c.failed) << c.a << " - " << c.b << " = " << c.c;
  }
}

// Here a is 1 and b is 2, so a - b is -1. The exact and double asserts fail for every total below,
// and only the sum and cents asserts tell the cases apart.
TEST(DecimalRules, SumsAreExactAndRoundHalfUpToCents) {
  struct SumCase {
    std::string terms;
    const char* total;
    std::set<std::string> failed;
  };
  // Worked case: 1.005 + 1.0049 gives exactly 2.0099, which differs from 2.01, so "sum" fails.
  // vn:cents rounds 2.0099 to 2.01, so "cents" holds. With 99999999.99 + 0.01 the exact sum is
  // 100000000, and both sum and cents hold.
  const SumCase cases[] = {
      {"<n>0.1</n><n>0.2</n>", "0.3", {"exact", "double"}},               // 0.30000000000000004 in doubles
      {"<n>1.005</n><n>1.0049</n>", "2.01", {"exact", "double", "sum"}},  // 2.0099 rounds to 2.01
      {"<n>0.125</n>", "0.13", {"exact", "double", "sum"}},               // half up
      {"<n>-0.125</n>", "-0.12", {"exact", "double", "sum"}},             // half towards +infinity
      {"<n>99999999.99</n><n>0.01</n>", "100000000", {"exact", "double"}},
      {"", "0", {"exact", "double"}},  // an empty sum is 0
  };
  for (const auto& c : cases) {
    const std::string doc = "<case><a>1</a><b>2</b>" + c.terms + "<c>" + c.total + "</c></case>";
    EXPECT_EQ(Failed(doc), c.failed) << c.terms << " = " << c.total;
  }
}

}  // namespace
