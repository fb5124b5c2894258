// Differential test of our ISDOC 6 business rules against the published 6.0.1 and 6.0.2 rule
// sets, run by the oracle tool of the shared ISDOC data (tools/official-rules.sh). Every
// document the published rules reject, ours reject with the corresponding check; every real
// sample they accept, ours accept; where ours are stricter, the check is one named below.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NumberForms.h"
#include "core/XmlService.h"
#include "core/uXMLUtils.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using velnor::test::ReadFile;
using velnor::test::TempDir;
using velnor::test::WriteFile;
using Ids = std::set<std::string>;

const char* const kNs6 = "http://isdoc.cz/namespace/2013";

// Our check that states what a published assert states, told by the assert's test (the
// published texts are shared by many asserts).
std::string OurCheckFor(const std::string& test) {
  static const std::vector<std::pair<std::regex, std::string>> table = {
      {std::regex("OriginalDocumentReferences"), "original-reference"},
      {std::regex("^isdoc:CurrRate = 1$"), "local-curr-rate"},
      {std::regex("^isdoc:RefCurrRate = 1$"), "local-ref-curr-rate"},
      {std::regex("^not\\(\\.//isdoc:\\w+Curr\\)$"), "local-amount"},
      {std::regex("^isdoc:\\w+Curr$"), "foreign-amount"},
      {std::regex("ForeignCurrencyCode != isdoc:LocalCurrencyCode"), "currencies-differ"},
      {std::regex("^every \\$va"), "vat-applicable-line"},
      {std::regex("distinct-values"), "batch-units-same"},
      {std::regex("^if \\(isdoc:InvoicedQuantity/@unitCode\\)"), "batch-units-line"},
      {std::regex("^sum\\("), "batch-quantity"},
      {std::regex("^isdoc:SellersItemIdentification and"), "tertiary-id"},
      {std::regex("^isdoc:SellersItemIdentification$"), "secondary-id"},
  };
  for (const auto& [pattern, id] : table)
    if (std::regex_search(test, pattern)) return id;
  return "unknown published check: " + test;
}

// Checks of ours that the published rules do not enforce on a schema-valid invoice: the
// published asserts that a first rule with the same context hides (a missing foreign amount
// other than the first of its element, any foreign amount in a domestic invoice), the
// published 6.0.2 checks that 6.0.1 lacks, and our 5.3 checks of amounts and parties.
Ids StricterChecks(const std::string& version) {
  Ids ids = {"foreign-amount",
             "local-amount",
             "line-total",
             "line-rate",
             "deposit-rate",
             "subtotal",
             "subtotal-curr",
             "total-base",
             "total-base-curr",
             "payable-amount",
             "payable-amount-curr",
             "paid-deposits",
             "paid-deposits-curr",
             "transfer-details",
             "anonymous-customer-required",
             "anonymous-customer-type"};
  if (version == "6.0.1")
    ids.insert(
        {"batch-units-same", "batch-units-line", "batch-quantity", "secondary-id", "tertiary-id"});
  return ids;
}

// The published checks that can fire on a schema-valid invoice.
Ids PublishedChecks(const std::string& version) {
  Ids ids = {"original-reference", "foreign-amount", "local-curr-rate", "local-ref-curr-rate",
             "currencies-differ"};
  if (version == "6.0.2")
    ids.insert({"vat-applicable-line", "batch-units-same", "batch-units-line", "batch-quantity",
                "secondary-id", "tertiary-id"});
  return ids;
}

// ---- documents: the real samples and mutations of two of them ----

struct Document {
  std::string name;
  std::string text;
  bool sample = false;
};

// One change of a document: the first node the XPath selects is removed, or given a text, or
// gets a new element of the ISDOC namespace before it.
struct Change {
  enum Kind { Remove, SetText, InsertBefore } kind;
  std::string xpath, value;
};

std::string Mutate(const std::string& text, const std::vector<Change>& changes) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "x.isdoc", nullptr,
                                XML_PARSE_NONET);
  EXPECT_NE(doc, nullptr);
  if (!doc) return text;
  xmlXPathContextPtr context = xmlXPathNewContext(doc);
  xmlXPathRegisterNs(context, BAD_CAST "isdoc", BAD_CAST kNs6);
  for (const Change& change : changes) {
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST change.xpath.c_str(), context);
    const bool any = found && found->nodesetval && found->nodesetval->nodeNr > 0;
    EXPECT_TRUE(any) << "nothing at " << change.xpath;
    if (any) {
      xmlNodePtr node = found->nodesetval->nodeTab[0];
      if (change.kind == Change::Remove) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
      } else if (change.kind == Change::SetText) {
        xmlNodeSetContent(node, BAD_CAST change.value.c_str());
      } else {
        const size_t eq = change.value.find('=');
        xmlNodePtr added = xmlNewDocNode(doc, node->ns, BAD_CAST change.value.substr(0, eq).c_str(),
                                         BAD_CAST change.value.substr(eq + 1).c_str());
        xmlAddPrevSibling(node, added);
      }
    }
    xmlXPathFreeObject(found);
  }
  xmlXPathFreeContext(context);
  xmlChar* out = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc, &out, &size, "UTF-8");
  std::string result(reinterpret_cast<const char*>(out), size);
  xmlFree(out);
  xmlFreeDoc(doc);
  return result;
}

std::vector<Document> Documents(const fs::path& samples) {
  std::vector<Document> docs;
  for (const auto& entry : fs::recursive_directory_iterator(samples)) {
    if (entry.path().extension() != ".isdoc") continue;
    const std::string text = ReadFile(entry.path().string());
    // ISDOC 6 invoices only: the published rules say nothing about anything else.
    static const std::regex root("<(?:\\w+:)?Invoice\\b[^>]*\"http://isdoc\\.cz/namespace/2013\"");
    if (!std::regex_search(text, root)) continue;
    docs.push_back({fs::relative(entry.path(), samples).string(), text, true});
  }
  using C = Change;
  const std::string line1 = "/isdoc:Invoice/isdoc:InvoiceLines/isdoc:InvoiceLine[1]";
  const std::string batchLine =
      "/isdoc:Invoice/isdoc:InvoiceLines/isdoc:InvoiceLine[isdoc:Item/isdoc:StoreBatches]";
  // A foreign-currency invoice (EUR) with deposits, batches and item identifications.
  const std::map<std::string, std::vector<Change>> foreign = {
      {"corrective without original",
       {{C::SetText, "/isdoc:Invoice/isdoc:DocumentType", "2"},
        {C::Remove, "/isdoc:Invoice/isdoc:OriginalDocumentReferences", ""}}},
      {"line without LineExtensionAmountCurr",
       {{C::Remove, line1 + "/isdoc:LineExtensionAmountCurr", ""}}},
      {"line without LineExtensionAmountTaxInclusiveCurr",
       {{C::Remove, line1 + "/isdoc:LineExtensionAmountTaxInclusiveCurr", ""}}},
      {"deposit without DepositAmountCurr",
       {{C::Remove, "//isdoc:NonTaxedDeposit/isdoc:DepositAmountCurr", ""}}},
      {"taxed deposit without TaxableDepositAmountCurr",
       {{C::Remove, "//isdoc:TaxedDeposit/isdoc:TaxableDepositAmountCurr", ""}}},
      {"tax total without TaxAmountCurr",
       {{C::Remove, "/isdoc:Invoice/isdoc:TaxTotal/isdoc:TaxAmountCurr", ""}}},
      {"subtotal without TaxableAmountCurr",
       {{C::Remove, "/isdoc:Invoice/isdoc:TaxTotal/isdoc:TaxSubTotal[1]/isdoc:TaxableAmountCurr",
         ""}}},
      {"total without TaxInclusiveAmountCurr",
       {{C::Remove, "/isdoc:Invoice/isdoc:LegalMonetaryTotal/isdoc:TaxInclusiveAmountCurr", ""}}},
      {"total without PayableAmountCurr",
       {{C::Remove, "/isdoc:Invoice/isdoc:LegalMonetaryTotal/isdoc:PayableAmountCurr", ""}}},
      {"foreign currency equal to the local one",
       {{C::SetText, "/isdoc:Invoice/isdoc:ForeignCurrencyCode", "CZK"}}},
      {"batches in two units",
       {{C::SetText, batchLine + "//isdoc:StoreBatch[2]/isdoc:Quantity/@unitCode", "kg"}}},
      {"batches in another unit than the line",
       {{C::SetText, batchLine + "//isdoc:StoreBatch[1]/isdoc:Quantity/@unitCode", "kg"},
        {C::SetText, batchLine + "//isdoc:StoreBatch[2]/isdoc:Quantity/@unitCode", "kg"}}},
      {"batches not adding up",
       {{C::SetText, batchLine + "//isdoc:StoreBatch[2]/isdoc:Quantity", "21"}}},
      {"batches without line quantity", {{C::Remove, batchLine + "/isdoc:InvoicedQuantity", ""}}},
      {"secondary identification without primary",
       {{C::Remove,
         "//isdoc:Item[isdoc:TertiarySellersItemIdentification]/isdoc:SellersItemIdentification",
         ""}}},
      {"tertiary identification without secondary",
       {{C::Remove,
         "//isdoc:Item[isdoc:TertiarySellersItemIdentification]/"
         "isdoc:SecondarySellersItemIdentification",
         ""}}},
  };
  // A domestic invoice (CZK).
  const std::map<std::string, std::vector<Change>> domestic = {
      {"domestic with CurrRate 2", {{C::SetText, "/isdoc:Invoice/isdoc:CurrRate", "2"}}},
      {"domestic with RefCurrRate 2", {{C::SetText, "/isdoc:Invoice/isdoc:RefCurrRate", "2"}}},
      {"domestic with a foreign line amount",
       {{C::InsertBefore, line1 + "/isdoc:LineExtensionAmount", "LineExtensionAmountCurr=10"}}},
      {"not subject to VAT with VAT lines",
       {{C::SetText, "/isdoc:Invoice/isdoc:VATApplicable", "false"}}},
  };
  const std::string doklad = ReadFile((samples / "official-examples/doklad.isdoc").string());
  const std::string test001 = ReadFile((samples / "abragen-isdoc-pdf/test001.isdoc").string());
  for (const auto& [what, changes] : foreign)
    docs.push_back({"doklad: " + what, Mutate(doklad, changes)});
  for (const auto& [what, changes] : domestic)
    docs.push_back({"test001: " + what, Mutate(test001, changes)});
  return docs;
}

// ---- the two sides ----

// The published verdict of one file: the ids of our checks that its failed asserts state;
// judged is false when the tool reported an error instead.
struct Verdict {
  bool judged = false;
  Ids ids;
  std::vector<std::string> lines;  // the tool's lines, for messages
};

std::map<std::string, Verdict> Published(const std::string& tool, const std::string& version,
                                         const std::vector<std::string>& files,
                                         std::string& problem) {
  const velnor::test::RunResult run = velnor::test::RunProgram(tool, [&] {
    std::vector<std::string> args = {version};
    args.insert(args.end(), files.begin(), files.end());
    return args;
  }());
  std::map<std::string, Verdict> verdicts;
  std::istringstream in(run.out);
  Verdict* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  ", 0) == 0 && current) {
      current->lines.push_back(line);
      const size_t at = line.rfind("\tassert: ");
      if (at != std::string::npos) current->ids.insert(OurCheckFor(line.substr(at + 9)));
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    current = &verdicts[line.substr(0, tab)];
    current->judged = line.compare(tab + 1, 5, "ERROR") != 0;
    current->lines.push_back(line);
  }
  if (verdicts.empty())
    problem = "exit status " + std::to_string(run.exitCode) + ", no verdicts:\n" + run.out;
  return verdicts;
}

// The published verdicts of the documents, in their order, from one run of the tool; empty
// when it could not run.
std::vector<Verdict> PublishedFor(const std::string& tool, const std::string& version,
                                  const std::vector<std::string>& texts, std::string& problem) {
  TempDir dir;
  std::vector<std::string> files;
  for (size_t i = 0; i < texts.size(); ++i) {
    files.push_back(dir.File("doc-" + std::to_string(i) + ".isdoc"));
    WriteFile(files.back(), texts[i]);
  }
  const auto published = Published(tool, version, files, problem);
  std::vector<Verdict> verdicts;
  if (published.empty()) return verdicts;
  for (const std::string& file : files) {
    const auto found = published.find(file);
    verdicts.push_back(found != published.end() ? found->second
                                                : Verdict{false, {}, {"the tool gave no verdict"}});
  }
  return verdicts;
}

// The oracle tool of the shared ISDOC data; empty, with the reason, when it is absent.
std::string OracleTool(std::string& absent) {
  const std::string shared = velnor::test::SharedDataDir();
  if (shared.empty()) {
    absent = "VELNOR_SHARED_DIR/isdoc-data is absent: no published rules";
    return "";
  }
  const std::string tool = shared + "/tools/official-rules.sh";
  if (!fs::exists(tool)) absent = tool + " is absent";
  return fs::exists(tool) ? tool : "";
}

Ids Ours(const std::string& version, const std::string& text) {
  auto doc = velnor::xml::Document::create();
  EXPECT_TRUE(doc->loadXML(text));
  auto sheet = velnor::xml::XsltTemplate::cachedFile(velnor::TemplatesDir() + "/isdoc-invoice-" +
                                                     version + "-check-schematron_en.xsl");
  std::string svrl, error;
  EXPECT_TRUE(sheet->transform(*doc, {}, svrl, &error)) << error;
  Ids ids;
  static const std::regex failed(R"re(<svrl:failed-assert\b[^>]*?\sid="([^"]+)")re");
  for (std::sregex_iterator it(svrl.begin(), svrl.end(), failed), end; it != end; ++it)
    ids.insert((*it)[1]);
  return ids;
}

std::string Join(const Ids& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : ", ") + id;
  return out.empty() ? "none" : out;
}

// Calls check(index, published verdict, our ids) for every document, which the tool must have
// judged.
template <typename Docs, typename Check>
void ForEachJudged(const std::string& version, const Docs& docs,
                   const std::vector<Verdict>& published, const Check& check) {
  for (size_t i = 0; i < docs.size(); ++i) {
    SCOPED_TRACE(docs[i].name);
    const Verdict& theirs = published[i];
    ASSERT_TRUE(theirs.judged) << theirs.lines.front();
    check(i, theirs, Ours(version, docs[i].text));
  }
}

class OfficialRules : public ::testing::TestWithParam<const char*> {};

TEST_P(OfficialRules, OursRejectWhatThePublishedRulesRejectAndAcceptTheRealSamples) {
  const std::string version = GetParam();
  std::string absent;
  const std::string tool = OracleTool(absent);
  if (tool.empty()) GTEST_SKIP() << absent;

  const std::vector<Document> docs = Documents(fs::path(velnor::test::SharedDataDir()) / "samples");
  std::vector<std::string> texts;
  for (const Document& doc : docs) texts.push_back(doc.text);
  std::string problem;
  const std::vector<Verdict> published = PublishedFor(tool, version, texts, problem);
  // The tool needs Node.js and, on first use, its engine from the npm registry.
  if (published.empty()) GTEST_SKIP() << "the published rules could not be run: " << problem;

  const Ids stricter = StricterChecks(version);
  Ids publishedSeen, stricterSeen;
  size_t rejected = 0;
  ForEachJudged(version, docs, published, [&](size_t i, const Verdict& theirs, const Ids& ours) {
    rejected += !theirs.ids.empty();
    publishedSeen.insert(theirs.ids.begin(), theirs.ids.end());
    for (const std::string& id : theirs.ids)
      EXPECT_TRUE(ours.count(id)) << "published rejects with " << id << ", ours say " << Join(ours);
    if (docs[i].sample && theirs.ids.empty()) {
      EXPECT_TRUE(ours.empty()) << "a real sample the published rules accept; ours: " << Join(ours);
    }
    for (const std::string& id : ours) {
      if (theirs.ids.count(id)) continue;
      stricterSeen.insert(id);
      EXPECT_TRUE(stricter.count(id)) << "ours reject with " << id << ", the published rules "
                                      << (theirs.ids.empty() ? "accept" : "reject otherwise");
    }
  });
  std::cout << "[ rules    ] " << version << ": " << docs.size() << " documents, published rejects "
            << rejected << "; published checks met: " << Join(publishedSeen)
            << "; ours stricter with: " << Join(stricterSeen) << std::endl;
  // The mutations reach every published check that can fire on a schema-valid invoice.
  EXPECT_EQ(publishedSeen, PublishedChecks(version));
  // And ours are stricter exactly where a hidden published check or an amount check of ours
  // applies: the foreign amounts after the first, foreign amounts in a domestic invoice.
  EXPECT_TRUE(stricterSeen.count("foreign-amount"));
  EXPECT_TRUE(stricterSeen.count("local-amount"));
}

// ---- numbers in every lexical form ----

bool HasChild(xmlNodePtr node, const char* name) {
  for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST name)) return true;
  return false;
}

// Whether the published rules of the version read the number: the document type, the rates and,
// in 6.0.2, the quantities of store batches and of their lines.
bool PublishedReads(const std::string& version, xmlNodePtr element) {
  const std::string name = reinterpret_cast<const char*>(element->name);
  if (name == "DocumentType" || name == "CurrRate" || name == "RefCurrRate") return true;
  if (version != "6.0.2") return false;
  if (name == "Quantity") return xmlStrEqual(element->parent->name, BAD_CAST "StoreBatch");
  if (name != "InvoicedQuantity") return false;
  for (xmlNodePtr item = element->parent->children; item; item = item->next)
    if (item->type == XML_ELEMENT_NODE && xmlStrEqual(item->name, BAD_CAST "Item") &&
        HasChild(item, "StoreBatches"))
      return true;
  return false;
}

// Every number the published rules read, in each other lexical form its schema type allows,
// in real samples and in mutations that break a published check through that number: ours find
// what they find, and what ours find with the number as written.
TEST_P(OfficialRules, NumbersInEveryFormGetThePublishedVerdict) {
  const std::string version = GetParam();
  std::string absent;
  const std::string tool = OracleTool(absent);
  if (tool.empty()) GTEST_SKIP() << absent;

  const fs::path samples = fs::path(velnor::test::SharedDataDir()) / "samples";
  const std::string doklad = ReadFile((samples / "official-examples/doklad.isdoc").string());
  const std::string test001 = ReadFile((samples / "abragen-isdoc-pdf/test001.isdoc").string());
  using C = Change;
  // The samples with every number the published rules read; the mutations with the numbers
  // of the element they change.
  struct Base {
    std::string name, text, only;
  };
  const std::vector<Base> bases = {
      {"doklad", doklad, ""},
      {"test001", test001, ""},
      {"doklad as a corrective document without the original",
       Mutate(doklad, {{C::SetText, "/isdoc:Invoice/isdoc:DocumentType", "2"},
                       {C::Remove, "/isdoc:Invoice/isdoc:OriginalDocumentReferences", ""}}),
       "DocumentType"},
      {"test001 with CurrRate 2",
       Mutate(test001, {{C::SetText, "/isdoc:Invoice/isdoc:CurrRate", "2"}}), "CurrRate"},
      {"test001 with RefCurrRate 0.5",
       Mutate(test001, {{C::SetText, "/isdoc:Invoice/isdoc:RefCurrRate", "0.5"}}), "RefCurrRate"},
      {"doklad with batches not adding up",
       Mutate(doklad, {{C::SetText, "//isdoc:StoreBatch[2]/isdoc:Quantity", "21"}}), "Quantity"},
  };
  struct Rewritten {
    std::string name, text;
    size_t base;
  };
  std::vector<Rewritten> docs;
  for (size_t b = 0; b < bases.size(); ++b) {
    velnor::test::NumberRewriter doc(bases[b].text);
    ASSERT_TRUE(doc.parsed()) << bases[b].name;
    for (size_t i = 0; i < doc.size(); ++i) {
      if (!PublishedReads(version, doc.element(i))) continue;
      if (!bases[b].only.empty() && doc.name(i) != bases[b].only) continue;
      for (const auto& form : velnor::test::NumberForms(doc.text(i), doc.integer(i)))
        docs.push_back({bases[b].name + ": " + doc.path(i) + " written \"" + form.text + "\"",
                        doc.rewrite(i, form.text), b});
    }
  }
  std::vector<std::string> texts;
  for (const Rewritten& doc : docs) texts.push_back(doc.text);
  std::string problem;
  const std::vector<Verdict> published = PublishedFor(tool, version, texts, problem);
  if (published.empty()) GTEST_SKIP() << "the published rules could not be run: " << problem;

  std::vector<Ids> plain;
  for (const Base& base : bases) plain.push_back(Ours(version, base.text));
  const Ids visible = PublishedChecks(version);
  size_t rejected = 0;
  ForEachJudged(version, docs, published, [&](size_t i, const Verdict& theirs, const Ids& ours) {
    EXPECT_EQ(Join(ours), Join(plain[docs[i].base])) << "ours, rewritten and as written";
    Ids oursVisible;
    for (const std::string& id : ours)
      if (visible.count(id)) oursVisible.insert(id);
    std::string lines;
    for (const std::string& line : theirs.lines) lines += "\n" + line;
    EXPECT_EQ(Join(oursVisible), Join(theirs.ids)) << "ours and the published ones" << lines;
    rejected += !theirs.ids.empty();
  });
  std::cout << "[ rules    ] " << version << ": " << docs.size()
            << " rewritten numbers, published rejects " << rejected << std::endl;
  // The mutations break a published check through each number they change.
  EXPECT_GT(rejected, 0u);
}

INSTANTIATE_TEST_SUITE_P(Versions, OfficialRules, ::testing::Values("6.0.1", "6.0.2"),
                         [](const auto& info) {
                           std::string name = std::string("v") + info.param;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

}  // namespace
