// The business rules read a number the way its schema type writes it. Every number of our own
// invoices and of the published samples, rewritten one at a time in each other lexical form
// (NumberForms.h: "+1", whitespace around, leading and trailing zeros, ".5", "5.", "-0"),
// leaves the findings of the rules exactly as they are on the document as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "NumberForms.h"
#include "core/XmlService.h"
#include "core/uXMLUtils.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Findings = std::multiset<std::string>;

std::string VersionOf(const std::string& xml) {
  static const std::regex version(R"re(<(?:\w+:)?Invoice\b[^>]*\sversion="([^"]+)")re");
  std::smatch m;
  return std::regex_search(xml, m, version) ? m[1].str() : "";
}

std::string Svrl(const std::string& ruleVersion, const std::string& lang, const std::string& xml) {
  auto doc = velnor::xml::Document::create();
  EXPECT_TRUE(doc->loadXML(xml)) << doc->parseError().reason;
  auto sheet =
      velnor::xml::XsltTemplate::cachedFile(velnor::TemplatesDir() + "/isdoc-invoice-" +
                                            ruleVersion + "-check-schematron_" + lang + ".xsl");
  std::string svrl, error;
  EXPECT_TRUE(sheet->transform(*doc, {}, svrl, &error)) << error;
  return svrl;
}

// The failed checks, each as "id at location".
Findings FindingsOf(const std::string& svrl) {
  static const std::regex failed(
      R"re(<svrl:failed-assert\b[^>]*?\sid="([^"]+)"[^>]*?\slocation="([^"]+)")re");
  Findings found;
  for (std::sregex_iterator it(svrl.begin(), svrl.end(), failed), end; it != end; ++it)
    found.insert((*it)[1].str() + " at " + (*it)[2].str());
  return found;
}

Findings Check(const std::string& xml) {
  return FindingsOf(Svrl(velnor::SchematronVersionFor(VersionOf(xml)), "en", xml));
}

std::string Join(const Findings& findings) {
  std::string out;
  for (const auto& f : findings) out += (out.empty() ? "" : "; ") + f;
  return out.empty() ? "none" : out;
}

// The reference to the original document: the 6.x list or the 5.x element.
const char* const kReference =
    "<OriginalDocumentReferences>[\\s\\S]*?</OriginalDocumentReferences>"
    "|<OriginalDocumentReference>[\\s\\S]*?</OriginalDocumentReference>";

struct Base {
  std::string name, xml;
  // Only the numbers of these elements are rewritten; all when empty.
  std::set<std::string> only;
};

std::string Replace(const std::string& text, const std::string& pattern,
                    const std::string& replacement) {
  const std::regex re(pattern);
  EXPECT_TRUE(std::regex_search(text, re)) << pattern;
  return std::regex_replace(text, re, replacement, std::regex_constants::format_first_only);
}

// Generated invoices of every rule version, in a foreign currency with deposits and in the local
// one, and documents that break a rule through a number: a corrective document without its
// reference, a simplified one without its anonymous customer, rates other than 1.
std::vector<Base> OwnInvoices() {
  std::vector<Base> bases;
  for (const char* version : {"5.1", "5.2", "5.3", "6.0.1", "6.0.2"}) {
    velnor::test::InvoiceSpec spec;
    spec.version = version;
    spec.lines = 2;
    const std::string domestic = velnor::test::BuildInvoice(spec);
    spec.foreignCurrency = spec.deposits = true;
    bases.push_back({std::string(version) + " foreign", velnor::test::BuildInvoice(spec), {}});
    bases.push_back({std::string(version) + " domestic", domestic, {}});
    bases.push_back({std::string(version) + " CurrRate 2",
                     Replace(domestic, "<CurrRate>1<", "<CurrRate>2<"),
                     {"CurrRate"}});
    bases.push_back({std::string(version) + " RefCurrRate 0.5",
                     Replace(domestic, "<RefCurrRate>1<", "<RefCurrRate>0.5<"),
                     {"RefCurrRate"}});
    spec.documentType = 2;
    bases.push_back({std::string(version) + " corrective without reference",
                     Replace(velnor::test::BuildInvoice(spec), kReference, ""),
                     {"DocumentType"}});
  }
  return bases;
}

// The invoices among the samples; of those with the same numbers in the same places (a
// document and its signed copies) only the first.
std::vector<Base> PublishedSamples(const fs::path& samples) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(samples))
    if (entry.path().extension() == ".isdoc") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<Base> bases;
  std::set<std::string> seen;
  for (const fs::path& file : files) {
    std::string xml = velnor::test::ReadFile(file.string());
    if (VersionOf(xml).empty()) continue;  // not an invoice
    velnor::test::NumberRewriter doc(xml);
    std::string numbers = VersionOf(xml);
    for (size_t i = 0; i < doc.size(); ++i) numbers += "\n" + doc.path(i) + "=" + doc.text(i);
    if (!seen.insert(numbers).second) continue;
    bases.push_back({fs::relative(file, samples).string(), std::move(xml), {}});
  }
  return bases;
}

struct Tally {
  size_t documents = 0, rewrites = 0;
  std::set<std::string> forms;
};

// Every number of the base in every other form: the same findings as the base's.
void ExpectSameFindings(const Base& base, Tally& tally) {
  SCOPED_TRACE(base.name);
  velnor::test::NumberRewriter doc(base.xml);
  ASSERT_TRUE(doc.parsed());
  const Findings plain = Check(base.xml);
  ++tally.documents;
  for (size_t i = 0; i < doc.size(); ++i) {
    if (!base.only.empty() && !base.only.count(doc.name(i))) continue;
    for (const auto& form : velnor::test::NumberForms(doc.text(i), doc.integer(i))) {
      const Findings rewritten = Check(doc.rewrite(i, form.text));
      ++tally.rewrites;
      tally.forms.insert(form.name);
      EXPECT_EQ(rewritten, plain) << doc.path(i) << " written \"" << form.text << "\" ("
                                  << form.name << ") instead of \"" << doc.text(i)
                                  << "\"\n  as written: " << Join(plain)
                                  << "\n  rewritten:  " << Join(rewritten);
    }
  }
}

TEST(NumberForms, EveryNumberOfOurInvoicesReadsAlikeInEveryForm) {
  Tally tally;
  for (const Base& base : OwnInvoices()) ExpectSameFindings(base, tally);
  std::cout << "[ numbers  ] " << tally.documents << " invoices, " << tally.rewrites
            << " rewritten numbers" << std::endl;
  // Each form met at least once.
  EXPECT_EQ(tally.forms, (std::set<std::string>{"plus sign", "whitespace around", "leading zeros",
                                                "minus zero", "trailing zeros", "no integer digits",
                                                "no fraction digits", "all at once"}));
}

TEST(NumberForms, EveryNumberOfThePublishedSamplesReadsAlikeInEveryForm) {
  const std::string shared = velnor::test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "ISDOC sample data not available (VELNOR_SHARED_DIR)";
  Tally tally;
  for (const Base& base : PublishedSamples(fs::path(shared) / "samples"))
    ExpectSameFindings(base, tally);
  std::cout << "[ numbers  ] " << tally.documents << " samples, " << tally.rewrites
            << " rewritten numbers" << std::endl;
  EXPECT_GE(tally.documents, 15u);
}

// The forms are the schemas' own: an invoice with every number written in one form at a time
// still validates against the schema of its version.
TEST(NumberForms, TheSchemasAcceptEveryForm) {
  for (const char* version : {"5.1", "5.2", "5.3", "6.0.1", "6.0.2"}) {
    SCOPED_TRACE(version);
    velnor::test::InvoiceSpec spec;
    spec.version = version;
    spec.foreignCurrency = spec.deposits = true;
    velnor::test::NumberRewriter doc(velnor::test::BuildInvoice(spec));
    ASSERT_TRUE(doc.parsed());
    for (const char* name :
         {"plus sign", "whitespace around", "leading zeros", "minus zero", "trailing zeros",
          "no integer digits", "no fraction digits", "all at once"}) {
      const std::string xml = doc.rewriteAll([&](size_t i) {
        for (const auto& form : velnor::test::NumberForms(doc.text(i), doc.integer(i)))
          if (form.name == name) return form.text;
        return std::string();
      });
      auto dom = velnor::xml::Document::create();
      dom->validateOnParse = true;
      auto schemas = std::make_shared<velnor::xml::SchemaCache>();
      schemas->validateOnLoad = true;
      schemas->add(
          velnor::CompareVersions(version, "6.0") >= 0 ? velnor::kNsIsdoc2013 : velnor::kNsIsdoc,
          velnor::PathJoin(velnor::TemplatesDir(),
                           std::string("isdoc-invoice-") + version + "-dsig.xsd"));
      dom->setSchemas(schemas);
      EXPECT_TRUE(dom->loadXML(xml)) << name << ": " << dom->parseError().reason;
    }
  }
}

// The cases of the report that found the fault, with the messages showing the value as written.
struct NamedCase {
  const char* name;
  const char* version;
  bool foreign;
  int documentType;
  std::vector<std::pair<std::string, std::string>> edits;  // pattern, replacement
  std::vector<std::string> ids;                            // the failed checks
  std::string text;                                        // part of the English message
};

TEST(NumberForms, NamedCasesOfPlusSigns) {
  const std::vector<NamedCase> cases = {
      {"DocumentType +2 without reference",
       "6.0.2",
       false,
       2,
       {{"<DocumentType>2<", "<DocumentType>+2<"}, {kReference, ""}},
       {"original-reference"},
       "A document of type +2 (corrective document)"},
      {"DocumentType +2 without reference (5.3)",
       "5.3",
       false,
       2,
       {{"<DocumentType>2<", "<DocumentType>+2<"}, {kReference, ""}},
       {"original-reference"},
       "A document of type +2 (corrective document)"},
      {"DocumentType +2 with reference",
       "6.0.2",
       false,
       2,
       {{"<DocumentType>2<", "<DocumentType>+2<"}},
       {},
       ""},
      {"CurrRate +1", "6.0.2", false, 1, {{"<CurrRate>1<", "<CurrRate>+1<"}}, {}, ""},
      {"CurrRate and RefCurrRate +1 (5.0)",
       "5.1",
       false,
       1,
       {{"<CurrRate>1<", "<CurrRate>+1<"}, {"<RefCurrRate>1<", "<RefCurrRate>+1<"}},
       {},
       ""},
      {"CurrRate +2",
       "6.0.2",
       false,
       1,
       {{"<CurrRate>1<", "<CurrRate>+2<"}},
       {"local-curr-rate"},
       "found the value +2."},
      {"CurrRate 02.0",
       "6.0.2",
       false,
       1,
       {{"<CurrRate>1<", "<CurrRate>\n  02.0\n<"}},
       {"local-curr-rate"},
       "found the value 02.0."},
      {"Percent +20.0 in every line and subtotal",
       "6.0.2",
       true,
       1,
       {{"<Percent>20<", "<Percent>+20.0<"}},
       {},
       ""},
      {"a store batch of +80",
       "6.0.2",
       true,
       1,
       {{"(<StoreBatch>[\\s\\S]*?<Quantity[^>]*>)", "$1+"}},
       {},
       ""},
  };
  for (const NamedCase& c : cases) {
    SCOPED_TRACE(c.name);
    velnor::test::InvoiceSpec spec;
    spec.version = c.version;
    spec.foreignCurrency = spec.deposits = c.foreign;
    spec.documentType = c.documentType;
    std::string xml = velnor::test::BuildInvoice(spec);
    for (const auto& [pattern, replacement] : c.edits) {
      const std::regex re(pattern);
      ASSERT_TRUE(std::regex_search(xml, re)) << pattern;
      xml = std::regex_replace(xml, re, replacement);
    }
    const std::string svrl = Svrl(velnor::SchematronVersionFor(c.version), "en", xml);
    std::set<std::string> ids;
    for (const std::string& finding : FindingsOf(svrl))
      ids.insert(finding.substr(0, finding.find(' ')));
    EXPECT_EQ(ids, std::set<std::string>(c.ids.begin(), c.ids.end())) << svrl;
    if (!c.text.empty()) {
      EXPECT_NE(svrl.find(c.text), std::string::npos) << svrl;
    }
  }
}

}  // namespace
