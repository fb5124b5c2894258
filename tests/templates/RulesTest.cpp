// The generated business-rule stylesheets and the SVRL renderer, run the way validation runs
// them: invoice -> rules (SVRL) -> renderer (plain text, empty when nothing failed).

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/XmlService.h"
#include "core/uISDoc.h"
#include "core/uXMLUtils.h"
#include "settings/uTranslate.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"

namespace {

using velnor::test::BuildInvoice;
using velnor::test::InvoiceSpec;
namespace xml = velnor::xml;

const std::vector<std::string> kLanguages = {"cs", "en", "sk"};
const std::vector<std::string> kRuleVersions = {"5.0", "5.2", "5.3"};

// The document version a rule version is tested with (5.0 rules serve 5.0 and 5.1 documents;
// our schema generator knows 5.1 as the oldest published structure).
std::string DocumentVersionFor(const std::string& ruleVersion) {
  // Example: rule version "5.0" gives document version "5.1", while "5.2" and "5.3" map to
  // themselves.
  return ruleVersion == "5.0" ? "5.1" : ruleVersion;
}

// Parses the input as XML and runs the named stylesheet from the templates directory with no
// parameters. A parse or transform failure is only a non-fatal expectation, so the test goes on
// with whatever output holds.
std::string Transform(const std::string& stylesheet, const std::string& input) {
  auto doc = xml::Document::create();
  EXPECT_TRUE(doc->loadXML(input)) << doc->parseError().reason;
  auto sheet = xml::XsltTemplate::cachedFile(velnor::TemplatesDir() + "/" + stylesheet);
  std::string output, error;
  EXPECT_TRUE(sheet->transform(*doc, {}, output, &error)) << stylesheet << ": " << error;
  return output;
}

// Turns an SVRL report into plain text, one line per finding. The SvrlRenderer tests below pin
// down that the text is empty when nothing failed.
std::string Render(const std::string& svrl) {
  return Transform("isdoc-invoice-result-schematron-svrl.xsl", svrl);
}

struct RuleResult {
  std::string svrl;
  std::string text;                // rendered report
  // A multiset keeps repeated failures of one assert, so EveryRuleFailsOnItsMutation can compare
  // its size with the number of rendered lines.
  std::multiset<std::string> ids;  // ids of the failed asserts, once per failure
};

// Selects the generated stylesheet by version and language, e.g. "5.3" and "en" give
// "isdoc-invoice-5.3-check-schematron_en.xsl", and returns both the raw SVRL and its rendering.
RuleResult CheckRules(const std::string& ruleVersion, const std::string& lang,
                      const std::string& invoice) {
  RuleResult r;
  r.svrl =
      Transform("isdoc-invoice-" + ruleVersion + "-check-schematron_" + lang + ".xsl", invoice);
  // Captures the id attribute of each failed-assert start tag. [^>]*? keeps the match inside one
  // tag, and the required \s before id skips attributes that merely end in "id". Successful
  // reports are not counted, although the renderer prints them.
  static const std::regex failed(R"re(<svrl:failed-assert\b[^>]*?\sid="([^"]+)")re");
  for (std::sregex_iterator it(r.svrl.begin(), r.svrl.end(), failed), end; it != end; ++it) {
    r.ids.insert((*it)[1]);
  }
  // The report is rendered even when no assert failed, so the tests can check the text and the ids
  // separately.
  r.text = Render(r.svrl);
  return r;
}

// Splits on '\n'. A trailing newline adds no empty last line, and an empty text yields an empty
// vector, which EveryRuleFailsOnItsMutation relies on when it counts lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One change of the fixture text: the first match of a regular expression is replaced.
struct Edit {
  // The pattern uses std::regex's default ECMAScript grammar, where '.' does not match a newline;
  // patterns that must span lines therefore use [\s\S] or (.|\n).
  std::string pattern;
  // In ECMAScript format "$1" inserts group 1 and "$01" is its two-digit form, so a digit after it
  // stays literal: "$017<" writes group 1, then "7<".
  std::string replacement;
};

// Unless lenient, every edit must find its match (so a changed fixture cannot make a case pass
// unnoticed); lenient edits skip what the document version does not have.
std::string Apply(std::string text, const std::vector<Edit>& edits, bool lenient = false) {
  // Edits run in order, each on the previous result, so two identical edits (as in "document not
  // subject to VAT") change the first and then the second occurrence.
  for (const auto& edit : edits) {
    const std::regex re(edit.pattern);
    // A lenient edit that finds no match is skipped without any failure.
    if (lenient && !std::regex_search(text, re)) continue;
    // In strict mode a missing match records a failure, but the replacement below still runs and
    // simply leaves the text unchanged.
    EXPECT_TRUE(std::regex_search(text, re)) << "fixture has no match for " << edit.pattern;
    text = std::regex_replace(text, re, edit.replacement, std::regex_constants::format_first_only);
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Documents that break no rule.

struct ValidCase {
  // Label printed with every failure of the case.
  const char* name;
  InvoiceSpec spec;  // version set per rule version
  // Applied strictly: each edit must match in every rule version the case runs in.
  std::vector<Edit> edits;
  std::set<std::string> ruleVersions;  // empty: all
  // Optional last step after the edits, for changes a regex replacement cannot express, such as
  // arithmetic on amounts.
  std::function<std::string(std::string)> adjust = nullptr;
};

// Adds delta to the value of the first element with the given name.
std::string ShiftFirst(const std::string& text, const std::string& element, double delta) {
  // Requires '>' right after the name, so "TaxAmount" does not hit "<TaxAmountCurr>" and elements
  // with attributes are not found. The value is captured up to the next '<'.
  const std::regex re("<" + element + ">([^<]*)<");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(text, m, re)) << element;
  char value[64];
  // The new value always has two decimals, e.g. a value of 100 shifted by -0.05 becomes
  // "<PayableAmount>99.95<".
  std::snprintf(value, sizeof value, "<%s>%.2f<", element.c_str(), std::stod(m[1]) + delta);
  // Prefix and suffix rebuild the text around the first match only, leaving later elements of the
  // same name untouched.
  return m.prefix().str() + value + m.suffix().str();
}

std::vector<ValidCase> ValidCases() {
  // The single header reference wrapped in the list element; only the 5.3-only credit note case
  // uses it.
  const std::string wrapReference =
      "<OriginalDocumentReferences><OriginalDocumentReference><ID>FV-2011-0700</ID>"
      "</OriginalDocumentReference></OriginalDocumentReferences>";
  return {
      {"domestic, several lines and rates", {"", 7, false, false, 1}, {}, {}},
      {"domestic with deposits", {"", 7, false, true, 1}, {}, {}},
      {"foreign currency with deposits", {"", 9, true, true, 1}, {}, {}},
      {"foreign currency, one line", {"", 1, true, false, 1}, {}, {}},
      {"credit note with header reference", {"", 3, false, false, 2}, {}, {}},
      {"debit note referring from a line",
       {"", 3, false, false, 3},
       {{"<OriginalDocumentReference>(.*?)</OriginalDocumentReference>\n", ""},
        {"(<InvoiceLine>\n<ID>1</ID>\n)",
         "$1<OriginalDocumentReference><ID>FV-2011-0700</ID><IssueDate>2011-02-01</"
         "IssueDate><LineID>1</LineID></OriginalDocumentReference>\n"}},
       {}},
      {"credit note with the 5.3 list of references",
       {"", 3, false, false, 6},
       {{"<OriginalDocumentReference>.*?</OriginalDocumentReference>", wrapReference}},
       {"5.3"}},
      {"simplified tax document",
       {"", 2, false, false, 7},
       {{"(</AccountingSupplierParty>\n)",
         "$1<AnonymousCustomerParty><ID>A-1</ID><IDScheme>card</IDScheme></"
         "AnonymousCustomerParty>\n"}},
       {"5.3"}},
      {"document not subject to VAT",
       {"", 1, false, false, 1},
       {{"<VATApplicable>true</VATApplicable>", "<VATApplicable>false</VATApplicable>"},
        {"<VATApplicable>true</VATApplicable>", "<VATApplicable>false</VATApplicable>"}},
       {"5.3"}},
      {"cash payment with the account given",
       {"", 2, false, false, 1},
       {{"<PaymentMeansCode>42<", "<PaymentMeansCode>10<"}},
       {}},
      {"text line of amount 0 at a rate without subtotal",
       {"", 2, false, false, 1},
       {{"(</InvoiceLine>\n)(</InvoiceLines>)",
         "$1<InvoiceLine><ID>T1</ID><LineExtensionAmount>0</"
         "LineExtensionAmount><LineExtensionAmountTaxInclusive>0"
         "</LineExtensionAmountTaxInclusive><LineExtensionTaxAmount>0</"
         "LineExtensionTaxAmount><UnitPrice>0</UnitPrice>"
         "<UnitPriceTaxInclusive>0</UnitPriceTaxInclusive><ClassifiedTaxCategory><Percent>0</"
         "Percent>"
         "<VATCalculationMethod>0</VATCalculationMethod></"
         "ClassifiedTaxCategory><Item><Description>Poznámka</Description>"
         "</Item></InvoiceLine>\n$2"}},
       {}},
      {"paid document stating nothing to pay",
       {"", 3, true, true, 1},
       {{"<PayableAmount>[^<]*<", "<PayableAmount>0<"},
        {"<PayableAmountCurr>[^<]*<", "<PayableAmountCurr>0.00<"}},
       {}},
      {"amounts within the rounding tolerance",
       {"", 4, true, true, 1},
       {{"<PaidDepositsAmount>", "<PaidDepositsAmount>-"},
        {"<PaidDepositsAmountCurr>", "<PaidDepositsAmountCurr>-"}},
       {},
       [](std::string text) {
         // Each identity off by the full tolerance of 0.02, the sum of three bases by 0.03, the
         // amount to pay (four amounts) by 0.05.
         text = ShiftFirst(text, "PayableAmount", -0.05);
         // Only the first line's LineExtensionTaxAmount moves; later lines keep their values.
         text = ShiftFirst(text, "LineExtensionTaxAmount", 0.02);
         // Matches the first TaxAmount element only, not TaxAmountCurr, because ShiftFirst
         // requires '>' after the name.
         text = ShiftFirst(text, "TaxAmount", -0.02);
         text = ShiftFirst(text, "TaxAmountCurr", 0.02);
         return ShiftFirst(text, "TaxExclusiveAmount", 0.03);
       }},
  };
}

// For every case and every rule version it applies to, builds the invoice once and checks it in
// all three languages. Both the rendered text and the failed ids must be empty.
TEST(BusinessRules, ValidDocumentsPassInEveryLanguage) {
  for (const auto& c : ValidCases()) {
    for (const auto& ruleVersion : kRuleVersions) {
      // An empty ruleVersions set means the case runs under every rule version.
      if (!c.ruleVersions.empty() && !c.ruleVersions.count(ruleVersion)) continue;
      InvoiceSpec spec = c.spec;
      // The spec is copied so the version can be set per rule version without changing the shared
      // case.
      spec.version = DocumentVersionFor(ruleVersion);
      std::string invoice = Apply(BuildInvoice(spec), c.edits);
      // Runs after the edits, so it sees edited values; in the tolerance case the deposits are
      // already negated when the amounts are shifted.
      if (c.adjust) invoice = c.adjust(invoice);
      for (const auto& lang : kLanguages) {
        const auto r = CheckRules(ruleVersion, lang, invoice);
        EXPECT_EQ(r.text, "") << c.name << ", rules " << ruleVersion << "_" << lang;
        EXPECT_TRUE(r.ids.empty()) << c.name << ", rules " << ruleVersion;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// One mutation per rule: it breaks exactly that rule in the rule versions that have it and
// nothing in those that do not.

struct MutationCase {
  // Must equal an assert id of the rule source; MutationsCoverEveryRule checks this in both
  // directions.
  const char* rule;  // assert id
  // Copied into spec.foreignCurrency so the fixture contains the currency elements the edit
  // targets.
  bool foreign;
  // Copied into spec.deposits so the fixture contains the deposit elements the edit targets.
  bool deposits;
  // Applied strictly where the rule exists and leniently elsewhere, because older document
  // versions may lack the edited element.
  std::vector<Edit> edits;
  std::vector<std::string> mentions;   // texts every language's message must contain
  std::set<std::string> ruleVersions;  // empty: all
};

// Shorthand for rules that exist only in the 5.3 rule version.
const std::set<std::string> k53 = {"5.3"};

// Several entries may share one rule id (vat-applicable-line appears three times) to cover
// variants such as whitespace around the boolean. MutationsCoverEveryRule reduces the ids to a
// set.
std::vector<MutationCase> MutationCases() {
  return {
      {"original-reference",
       false,
       false,
       {{"<DocumentType>1<", "<DocumentType>2<"}},
       {"OriginalDocumentReference", "2"},
       {}},
      {"anonymous-customer-required",
       false,
       false,
       {{"<DocumentType>1<", "<DocumentType>7<"}},
       {"AnonymousCustomerParty"},
       k53},
      {"anonymous-customer-type",
       false,
       false,
       {{"(</AccountingCustomerParty>\n)",
         "$1<AnonymousCustomerParty><ID>A-1</ID><IDScheme>card</IDScheme></"
         "AnonymousCustomerParty>\n"}},
       {"AnonymousCustomerParty", "DocumentType 1"},
       k53},
      {"vat-applicable-required",
       false,
       false,
       {{"<VATApplicable>true</VATApplicable>\n", ""}},
       {"VATApplicable"},
       k53},
      {"agreement-required",
       false,
       false,
       {{"<ElectronicPossibilityAgreementReference>.*?</ElectronicPossibilityAgreementReference>\n",
         ""}},
       {"ElectronicPossibilityAgreementReference"},
       k53},
      {"vat-applicable-line",
       false,
       false,
       {{"<VATApplicable>true</VATApplicable>", "<VATApplicable>false</VATApplicable>"}},
       {"VATApplicable", "ClassifiedTaxCategory"},
       k53},
      // xs:boolean allows whitespace around the value.
      {"vat-applicable-line",
       false,
       false,
       {{"<VATApplicable>true</VATApplicable>", "<VATApplicable>\n false </VATApplicable>"}},
       {"VATApplicable"},
       k53},
      {"vat-applicable-line",
       false,
       false,
       {{"<VATApplicable>true</VATApplicable>", "<VATApplicable>false</VATApplicable>"},
        {"<VATApplicable>true</VATApplicable>", "<VATApplicable> true\t</VATApplicable>"}},
       {"VATApplicable"},
       k53},
      {"foreign-amount",
       true,
       false,
       {{"<LineExtensionAmountTaxInclusiveCurr>[^<]*</LineExtensionAmountTaxInclusiveCurr>\n", ""}},
       {"EUR", "InvoiceLine/LineExtensionAmountTaxInclusive",
        "LineExtensionAmountTaxInclusiveCurr"},
       {}},
      {"local-amount",
       false,
       false,
       {{"(<LineExtensionAmount>)", "<LineExtensionAmountCurr>4.00</LineExtensionAmountCurr>\n$1"}},
       {"InvoiceLine/LineExtensionAmountCurr", "4.00"},
       {}},
      {"local-curr-rate",
       false,
       false,
       {{"<CurrRate>1<", "<CurrRate>24.5<"}},
       {"CurrRate", "24.5"},
       {}},
      {"local-ref-curr-rate",
       false,
       false,
       {{"<RefCurrRate>1<", "<RefCurrRate>100<"}},
       {"RefCurrRate", "100"},
       {}},
      {"currencies-differ",
       true,
       false,
       {{"<ForeignCurrencyCode>EUR<", "<ForeignCurrencyCode>CZK<"}},
       {"ForeignCurrencyCode", "LocalCurrencyCode", "CZK"},
       {}},
      {"batch-units-same",
       false,
       false,
       {{"<InvoicedQuantity unitCode=\"ks\">", "<InvoicedQuantity>"},
        {"(<StoreBatch>.*?)unitCode=\"ks\"", "$1unitCode=\"kg\""}},
       {"StoreBatches", "Quantity/@unitCode"},
       {}},
      {"batch-units-line",
       false,
       false,
       {{"<InvoicedQuantity unitCode=\"ks\">", "<InvoicedQuantity unitCode=\"m\">"}},
       {"StoreBatches", "InvoicedQuantity/@unitCode", "(m)"},
       {}},
      {"batch-quantity",
       false,
       false,
       {{"(<StoreBatch><Name>[^<]*</Name><Quantity unitCode=\"ks\">)\\d+<", "$017<"}},
       {"InvoicedQuantity", "(8)", "(1)"},
       {}},
      {"tertiary-id",
       false,
       false,
       {{"<SecondarySellersItemIdentification>.*?</SecondarySellersItemIdentification>\n", ""}},
       {"TertiarySellersItemIdentification", "SecondarySellersItemIdentification"},
       {}},
      {"secondary-id",
       false,
       false,
       {{"<TertiarySellersItemIdentification>.*?</TertiarySellersItemIdentification>\n", ""},
        {"<SellersItemIdentification>.*?</SellersItemIdentification>\n", ""}},
       {"SecondarySellersItemIdentification", "SellersItemIdentification"},
       {}},
      {"line-total",
       false,
       false,
       {{"<LineExtensionTaxAmount>[^<]*<", "<LineExtensionTaxAmount>999.99<"}},
       {"LineExtensionTaxAmount", "999.99", "LineExtensionAmountTaxInclusive"},
       {}},
      {"line-rate",
       false,
       false,
       {{"<Percent>20</Percent>", "<Percent>19</Percent>"}},
       {"ClassifiedTaxCategory/Percent", "19"},
       {}},
      {"deposit-rate",
       false,
       true,
       {{"(<TaxedDeposit>[\\s\\S]*?)<Percent>20</Percent>", "$1<Percent>15</Percent>"}},
       {"DZ-2011-0102", "15"},
       {}},
      {"subtotal",
       false,
       false,
       {{"<TaxAmount>[^<]*<", "<TaxAmount>777.77<"}},
       {"TaxSubTotal", "777.77", "TaxInclusiveAmount"},
       {}},
      {"subtotal-curr",
       true,
       false,
       {{"<TaxAmountCurr>[^<]*<", "<TaxAmountCurr>777.77<"}},
       {"TaxAmountCurr", "777.77"},
       {}},
      {"total-base",
       false,
       false,
       {{"<TaxExclusiveAmount>[^<]*<", "<TaxExclusiveAmount>1.00<"}},
       {"TaxExclusiveAmount", "1.00"},
       {}},
      {"total-base-curr",
       true,
       false,
       {{"<TaxExclusiveAmountCurr>[^<]*<", "<TaxExclusiveAmountCurr>1.00<"}},
       {"TaxExclusiveAmountCurr", "1.00"},
       {}},
      {"paid-deposits",
       false,
       true,
       {{"<DepositAmount>[^<]*<", "<DepositAmount>5.00<"}},
       {"PaidDepositsAmount", "(5)", "NonTaxedDeposit"},
       {}},
      {"paid-deposits-curr",
       true,
       true,
       {{"<DepositAmountCurr>[^<]*<", "<DepositAmountCurr>5.00<"}},
       {"PaidDepositsAmountCurr", "(5)"},
       {}},
      {"payable-amount",
       false,
       true,
       {{"<PayableAmount>[^<]*<", "<PayableAmount>1.00<"}},
       {"PayableAmount (1.00)", "TaxInclusiveAmount", "PaidDepositsAmount"},
       {}},
      {"payable-amount-curr",
       true,
       true,
       {{"<PayableAmountCurr>[^<]*<", "<PayableAmountCurr>1.00<"}},
       {"PayableAmountCurr (1.00)", "TaxInclusiveAmountCurr"},
       {}},
      {"transfer-details",
       false,
       false,
       {{"<Details>.*?</Details>",
         "<Details><DocumentID>PD-1</DocumentID><IssueDate>2011-03-15</IssueDate></Details>"}},
       {"PaymentMeansCode 42", "PaymentDueDate"},
       {}},
  };
}

// For each mutation and rule version the invoice is built once and checked in every language. The
// rule must fail alone, once per rendered line, with every mention present and a different text
// per language.
TEST(BusinessRules, EveryRuleFailsOnItsMutation) {
  for (const auto& c : MutationCases()) {
    for (const auto& ruleVersion : kRuleVersions) {
      // The rule exists in this rule version when the case lists no versions or lists this one.
      const bool applies = c.ruleVersions.empty() || c.ruleVersions.count(ruleVersion);
      InvoiceSpec spec;
      spec.version = DocumentVersionFor(ruleVersion);
      spec.foreignCurrency = c.foreign;
      spec.deposits = c.deposits;
      // Where the rule does not exist, the mutated document must still break nothing, so unmatched
      // edits are tolerated instead of failing.
      const std::string invoice = Apply(BuildInvoice(spec), c.edits, !applies);
      std::set<std::string> texts;
      for (const auto& lang : kLanguages) {
        // Labels every failure inside this iteration with rule, version and language.
        SCOPED_TRACE(std::string(c.rule) + ", rules " + ruleVersion + "_" + lang);
        const auto r = CheckRules(ruleVersion, lang, invoice);
        // A rule version without the rule must report no failed asserts at all.
        if (!applies) {
          EXPECT_TRUE(r.ids.empty()) << r.text;
          continue;
        }
        // ASSERT returns from the whole test, so the remaining cases are not run after a rule that
        // does not fire.
        ASSERT_FALSE(r.ids.empty()) << "rule did not fail";
        // The distinct ids must be exactly this rule; the same rule may fail several times, and
        // the count is checked against the lines below.
        EXPECT_EQ(std::set<std::string>(r.ids.begin(), r.ids.end()), std::set<std::string>{c.rule})
            << r.text;
        const auto lines = Lines(r.text);
        // Each failed assert must produce exactly one rendered line.
        EXPECT_EQ(lines.size(), r.ids.size()) << r.text;
        for (const auto& line : lines) {
          // rfind(..., 0) == 0 is a starts-with test: each line opens with its location, which the
          // renderer writes without the namespace prefix.
          EXPECT_EQ(line.rfind("/Invoice", 0), 0u) << line;
          for (const auto& mention : c.mentions)
            EXPECT_NE(line.find(mention), std::string::npos) << mention << " in " << line;
        }
        // Collects one text per language so identical messages in two languages are detected after
        // the loop.
        texts.insert(r.text);
      }
      if (applies) {
        // Three languages must yield three distinct reports; a language giving another's text
        // shrinks the set.
        EXPECT_EQ(texts.size(), kLanguages.size())
            << c.rule << ": the languages give the same text";
      }
    }
  }
}

// Every assert of the rule source has a mutation that breaks it.
TEST(BusinessRules, MutationsCoverEveryRule) {
  // VELNOR_SOURCE_DIR is pasted onto the literal at compile time, so the rule source is read from
  // the source tree, not the templates directory.
  std::ifstream in(VELNOR_SOURCE_DIR "/templates/rules/isdoc-invoice.sch");
  ASSERT_TRUE(in) << "rule source not found";
  std::stringstream source;
  source << in.rdbuf();
  const std::string text = source.str();
  std::set<std::string> ids;
  // Finds only asserts whose first attribute is id; an assert with id placed later is not counted.
  static const std::regex assertId(R"re(<sch:assert\s+id="([^"]+)")re");
  for (std::sregex_iterator it(text.begin(), text.end(), assertId), end; it != end; ++it)
    ids.insert((*it)[1]);
  // A floor on the count, so a source whose asserts no longer match the pattern is reported
  // directly.
  ASSERT_GE(ids.size(), 20u);
  std::set<std::string> covered;
  for (const auto& c : MutationCases()) covered.insert(c.rule);
  // Set equality requires both directions: every assert has a mutation and no mutation names an
  // assert that does not exist.
  EXPECT_EQ(covered, ids);
}

TEST(BusinessRules, FailureLocationsNameTheLine) {
  InvoiceSpec spec;
  spec.lines = 4;
  const std::string invoice = Apply(
      BuildInvoice(spec), {{"(<ID>3</ID>(.|\n)*?<LineExtensionTaxAmount>)[^<]*<", "$010.00<"}});
  const auto r = CheckRules("5.3", "en", invoice);
  EXPECT_EQ(r.text.rfind("/Invoice/InvoiceLines/InvoiceLine[3]: Line 3: ", 0), 0u) << r.text;
}

// The program's Validate picks the rule file of the user-interface language and returns the
// rendered report; the schema stage passes the generated invoice first.
TEST(BusinessRules, ValidateReportsInTheUserLanguage) {
  velnor::test::TempDir dir;
  auto context = velnor::test::TestContext::Create();
  InvoiceSpec spec;
  const std::string valid = dir.File("valid.isdoc"), broken = dir.File("broken.isdoc");
  velnor::test::WriteFile(valid, BuildInvoice(spec));
  velnor::test::WriteFile(broken, Apply(BuildInvoice(spec), {{"<LineExtensionTaxAmount>[^<]*<",
                                                              "<LineExtensionTaxAmount>999.99<"}}));
  // Saved so the language can be restored after the loop; only EXPECT macros run inside it, so the
  // restore is reached.
  const std::string before = velnor::CurrentLanguage();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"cs", "/Invoice/InvoiceLines/InvoiceLine[1]: Řádek 1: "},
      {"en", "/Invoice/InvoiceLines/InvoiceLine[1]: Line 1: "},
      {"sk", "/Invoice/InvoiceLines/InvoiceLine[1]: Riadok 1: "}};
  for (const auto& [lang, start] : expected) {
    velnor::UseLanguage(lang);
    // Created after the language switch, from the valid file, so the rule file of the current
    // language is picked.
    auto document = velnor::TISDocument::Create(valid, context);
    int line = 0;
    std::string text;
    // Validation of the broken file must fail. The line stays 0 because the failure comes from the
    // rules, not the schema, and the text must be the single localized report line.
    EXPECT_FALSE(document->Validate(broken, line, text)) << lang;
    EXPECT_EQ(line, 0) << lang;
    EXPECT_EQ(text.rfind(start, 0), 0u) << lang << ": " << text;
    EXPECT_EQ(Lines(text).size(), 1u) << text;
  }
  velnor::UseLanguage(before);
}

// ---------------------------------------------------------------------------------------------
// Published 5.x samples (read from the shared ISDOC data at test time).

std::string ReadZipEntry(const std::string& archive, const std::string& name) {
  // Returns an empty string when the archive cannot be opened, the entry is missing or the read is
  // short; callers treat empty content as failure.
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (!zip) return {};
  std::string data;
  zip_stat_t st;
  if (zip_stat(zip, name.c_str(), 0, &st) == 0) {
    if (zip_file_t* file = zip_fopen(zip, name.c_str(), 0)) {
      // The buffer is sized from the stat size so one read fills it exactly.
      data.resize(st.size);
      // A short read clears the data rather than returning a truncated document.
      if (zip_fread(file, data.data(), st.size) != static_cast<zip_int64_t>(st.size)) data.clear();
      zip_fclose(file);
    }
  }
  zip_close(zip);
  return data;
}

// Maps a document version to a rule version by prefix, e.g. "5.3.1" gives "5.3", while "5.1" or
// any other version falls back to "5.0".
std::string RuleVersionOf(const std::string& invoice) {
  std::smatch m;
  static const std::regex version(R"re(<Invoice\b[^>]*\sversion="([^"]+)")re");
  // If the attribute is missing, the failure is recorded and m[1] is an unmatched group, so v is
  // empty and the result is "5.0".
  EXPECT_TRUE(std::regex_search(invoice, m, version));
  const std::string v = m[1];
  if (v.rfind("5.3", 0) == 0) return "5.3";
  if (v.rfind("5.2", 0) == 0) return "5.2";
  return "5.0";
}

TEST(BusinessRules, PublishedSamplesPass) {
  const std::string shared = velnor::test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "ISDOC sample data not available (VELNOR_SHARED_DIR)";
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> samples;  // name, content
  samples.emplace_back("czreg-5.2/invoice.isdoc",
                       velnor::test::ReadFile(shared + "/samples/czreg-5.2/invoice.isdoc"));
  // Directory order does not matter here, since each sample is checked independently.
  for (const auto& entry : fs::directory_iterator(shared + "/samples/lib-kraxnet-5x")) {
    const std::string name = entry.path().filename().string();
    // The two 5.1 files break the published 5.1 schema (empty PostalZone) and never get this far.
    if (entry.path().extension() != ".isdoc" || name.find("-5.1") != std::string::npos) continue;
    samples.emplace_back("lib-kraxnet-5x/" + name, velnor::test::ReadFile(entry.path().string()));
  }
  samples.emplace_back("priklad1.isdocx: stare doklady/dalsi.isdoc",
                       ReadZipEntry(shared + "/samples/official-examples/priklad1.isdocx",
                                    "stare doklady/dalsi.isdoc"));
  // One single file plus one archive entry means the directory must have supplied exactly four
  // files after the 5.1 filter.
  ASSERT_EQ(samples.size(), 6u);
  for (const auto& [name, content] : samples) {
    ASSERT_FALSE(content.empty()) << name;
    // Each sample is checked against the rule version chosen from its own version attribute.
    const std::string ruleVersion = RuleVersionOf(content);
    for (const auto& lang : kLanguages) {
      const auto r = CheckRules(ruleVersion, lang, content);
      EXPECT_EQ(r.text, "") << name << " with rules " << ruleVersion << "_" << lang;
    }
  }
}

// Invoices from accounting systems exist only in 6.0.x; their elements that the rules read are
// the 5.3 ones, so read with the 5.x namespace they must break no 5.3 rule either. This guards
// against rules stricter than what issuers really write.
TEST(BusinessRules, AccountingSystemInvoicesOfLaterVersionsPass) {
  const std::string shared = velnor::test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "ISDOC sample data not available (VELNOR_SHARED_DIR)";
  const std::vector<std::string> names = {"abraflexi-vitexsoftware/Faktura_VF1_6877_2020.isdoc",
                                          "abraflexi-vitexsoftware/Faktura_VF2022648.isdoc",
                                          "abragen-deltazero/invoice.isdoc",
                                          "abragen-isdoc-pdf/test001.isdoc",
                                          "alza-vitexsoftware/2957470538.isdoc",
                                          "alza-vitexsoftware/2957474489.isdoc",
                                          "alza-vitexsoftware/2957754589.isdoc",
                                          "alza-vitexsoftware/2957847695.isdoc",
                                          "alza-vitexsoftware/ALZA-2984246321.isdoc",
                                          "lib-jansimek/minimal-invoice.isdoc",
                                          "official-examples/doklad.isdoc",
                                          "official-examples/priklad2-egov.isdoc"};
  // Samples in the 2013 namespace are rewritten into the 5.x namespace, so the 5.3 rules select
  // their elements.
  static const std::regex ns2013("http://isdoc\\.cz/namespace/2013");
  for (const auto& name : names) {
    const std::string content = velnor::test::ReadFile(shared + "/samples/" + name);
    ASSERT_FALSE(content.empty()) << name;
    const std::string mapped =
        std::regex_replace(content, ns2013, "http://isdoc.cz/namespace/invoice");
    // The quoted namespace must appear as an attribute value; otherwise no rule would fire and the
    // empty-text check could not fail.
    ASSERT_NE(mapped.find("\"http://isdoc.cz/namespace/invoice\""), std::string::npos) << name;
    // Only the English 5.3 rules are run, since the check concerns rule strictness, not wording.
    EXPECT_EQ(CheckRules("5.3", "en", mapped).text, "") << name;
  }
}

// ---------------------------------------------------------------------------------------------
// The SVRL renderer on its own.

const char* const kSvrlHead =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<svrl:schematron-output xmlns:svrl="http://purl.oclc.org/dsdl/svrl" title="t">
<svrl:ns-prefix-in-attribute-values uri="http://isdoc.cz/namespace/invoice" prefix="isd"/>
<svrl:active-pattern id="a"/>
)";

TEST(SvrlRenderer, NothingFailedGivesEmptyText) {
  // An empty body and a fired rule with no failure must both render to nothing.
  for (const std::string body : {"", R"(<svrl:fired-rule context="isd:InvoiceLine"/>)"}) {
    EXPECT_EQ(Render(kSvrlHead + body + "</svrl:schematron-output>"), "");
  }
}

TEST(SvrlRenderer, OneLinePerFindingWithItsLocation) {
  const std::string svrl = std::string(kSvrlHead) + R"(
<svrl:fired-rule context="isd:InvoiceLine"/>
<svrl:failed-assert test="x" location="/isd:Invoice/isd:InvoiceLines/isd:InvoiceLine[2]">
  <svrl:text>Řádek 2:
     částky   nesedí.</svrl:text>
</svrl:failed-assert>
<svrl:active-pattern id="b"/>
<svrl:successful-report test="y" location="/isd:Invoice"><svrl:text>Report</svrl:text></svrl:successful-report>
<svrl:failed-assert test="z" location="/isd:Invoice/isd:Extensions/x:Data"><svrl:text>Third</svrl:text></svrl:failed-assert>
</svrl:schematron-output>)";
  // Findings keep document order, and successful reports are printed too. The "isd:" prefix is
  // stripped from locations while other prefixes such as "x:" stay, whitespace runs inside the
  // message collapse to single spaces, and the last line has no trailing newline.
  EXPECT_EQ(Render(svrl),
            "/Invoice/InvoiceLines/InvoiceLine[2]: Řádek 2: částky nesedí.\n"
            "/Invoice: Report\n"
            "/Invoice/Extensions/x:Data: Third");
}

}  // namespace
