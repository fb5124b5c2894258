// Our EN 16931 rules for UBL against the published ones (release 1.3.16, ../shared/en16931):
// the official examples pass both, every official unit test raises in ours the fatal rules it
// expects, and on the unit tests' documents and on mutations of the examples ours fail exactly
// the fatal rules that the published XSLT 2.0 fails, run by Saxon-HE in one JVM.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/XmlService.h"
#include "core/uXMLUtils.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

namespace xml = velnor::xml;
using Ids = std::set<std::string>;

const char* const kVefa = "http://difi.no/xsd/vefa/validator/1.0";
const char* const kSaxonJar = "/usr/share/java/Saxon-HE.jar";

std::string En16931Dir() {
  const char* shared = getenv("VELNOR_SHARED_DIR");
  if (!shared || !*shared) return {};
  const std::string dir = std::string(shared) + "/en16931";
  std::error_code ec;
  return fs::is_directory(dir + "/ubl", ec) ? dir : std::string();
}

std::string Join(const Ids& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : " ") + id;
  return out.empty() ? "(none)" : out;
}

// The ids of the failed asserts of an SVRL report; only the fatal ones when the report flags
// them (the published rules also report warnings, ours none).
Ids FatalIds(const std::string& svrl) {
  Ids ids;
  static const std::regex assertion("<svrl:failed-assert\\b[^>]*>");
  static const std::regex id("\\bid=\"([^\"]+)\"");
  static const std::regex flag("\\bflag=\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(svrl.begin(), svrl.end(), assertion); it != std::sregex_iterator(); ++it) {
    const std::string tag = it->str();
    std::smatch m, f;
    if (!std::regex_search(tag, m, id)) continue;
    if (std::regex_search(tag, f, flag) && f[1] != "fatal") continue;
    ids.insert(m[1]);
  }
  return ids;
}

Ids OurFatalIds(const std::string& path) {
  static const auto rules = xml::XsltTemplate::cachedFile(velnor::TemplatesDir() + "/en16931-ubl-check_en.xsl");
  auto doc = xml::Document::create();
  EXPECT_TRUE(doc->loadXML(velnor::test::ReadFile(path))) << path;
  std::string svrl, error;
  EXPECT_TRUE(rules->transform(*doc, {}, svrl, &error)) << path << ": " << error;
  return FatalIds(svrl);
}

std::string Serialize(xmlDocPtr doc) {
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
  std::string out(reinterpret_cast<const char*>(text), size);
  xmlFree(text);
  return out;
}

// One test of a VEFA test set: its document and the rules it expects to fail or to hold.
struct UnitCase {
  std::string file;  // the document, written into the corpus
  Ids errors;
  Ids successes;
};

std::vector<std::string> Texts(xmlNodePtr parent, const char* name) {
  std::vector<std::string> out;
  for (xmlNodePtr n = parent ? parent->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name)) {
      xmlChar* t = xmlNodeGetContent(n);
      std::string s = t ? reinterpret_cast<const char*>(t) : "";
      xmlFree(t);
      s.erase(0, s.find_first_not_of(" \t\r\n"));
      s.erase(s.find_last_not_of(" \t\r\n") + 1);
      out.push_back(s);
    }
  return out;
}

xmlNodePtr Child(xmlNodePtr parent, const char* name) {
  for (xmlNodePtr n = parent->children; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && (!name || xmlStrEqual(n->name, BAD_CAST name))) return n;
  return nullptr;
}

// Splits every test set of the folder into its documents.
void ReadTestSets(const std::string& folder, const std::string& outDir, std::vector<UnitCase>& cases) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".xml") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    xmlDocPtr set = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    ASSERT_NE(set, nullptr) << file;
    int index = 0;
    for (xmlNodePtr test = xmlDocGetRootElement(set)->children; test; test = test->next) {
      if (test->type != XML_ELEMENT_NODE || !xmlStrEqual(test->name, BAD_CAST "test")) continue;
      UnitCase c;
      xmlNodePtr expect = Child(test, "assert");
      for (const auto& id : Texts(expect, "error")) c.errors.insert(id);
      for (const auto& id : Texts(expect, "success")) c.successes.insert(id);
      xmlNodePtr invoice = nullptr;
      for (xmlNodePtr n = test->children; n && !invoice; n = n->next)
        if (n->type == XML_ELEMENT_NODE && !(n->ns && xmlStrEqual(n->ns->href, BAD_CAST kVefa))) invoice = n;
      if (!invoice) continue;
      xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
      xmlDocSetRootElement(doc, xmlDocCopyNode(invoice, doc, 1));
      xmlReconciliateNs(doc, xmlDocGetRootElement(doc));
      c.file = outDir + "/unit-" + file.parent_path().filename().string() + "-" + file.stem().string() + "-" +
               std::to_string(index++) + ".xml";
      velnor::test::WriteFile(c.file, Serialize(doc));
      xmlFreeDoc(doc);
      cases.push_back(std::move(c));
    }
    xmlFreeDoc(set);
  }
}

// A small deterministic generator, so that a failing mutant is found again.
struct Lcg {
  std::uint64_t state;
  std::uint32_t Next(std::uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>((state >> 33) % bound);
  }
};

// Mutants of an example: numbers, dates and codes changed, elements and attributes removed or
// duplicated. Values stay of their kind (a number stays a number, a date a date): the published
// rules stop on a value they cannot cast, which says nothing about the rule.
std::vector<std::string> Mutants(const std::string& path, int count, std::uint64_t seed) {
  std::vector<std::string> out;
  static const std::regex number("^-?[0-9]+(\\.[0-9]+)?$");
  static const std::regex date("^[0-9]{4}-[0-9]{2}-[0-9]{2}$");
  static const std::regex code("^[A-Z0-9]{1,3}$");
  static const char* const codes[] = {"S", "Z", "E", "AE", "K", "G", "O", "L", "M", "B", "XX", "EUR", "380", "30", "DE"};
  Lcg rng{seed};
  for (int m = 0; m < count; ++m) {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    if (!doc) break;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    xmlXPathObjectPtr all = xmlXPathEvalExpression(BAD_CAST "/*//*", ctx);
    const int n = all && all->nodesetval ? all->nodesetval->nodeNr : 0;
    if (n > 0) {
      xmlNodePtr node = all->nodesetval->nodeTab[rng.Next(n)];
      const bool leaf = !Child(node, nullptr);
      xmlChar* raw = xmlNodeGetContent(node);
      const std::string text = raw ? reinterpret_cast<const char*>(raw) : "";
      xmlFree(raw);
      std::vector<std::string> values;
      if (leaf && std::regex_match(text, number))
        values = {"0", text[0] == '-' ? text.substr(1) : "-" + text,
                  text.find('.') == std::string::npos ? text + ".005" : text + "5", "1" + text};
      else if (leaf && std::regex_match(text, date))
        values = {"1999-01-01", "2099-12-31"};
      else if (leaf && std::regex_match(text, code))
        values.assign(std::begin(codes), std::end(codes));
      const std::uint32_t kind = rng.Next(4);
      if (kind == 0 && !values.empty()) {
        xmlNodeSetContent(node, BAD_CAST values[rng.Next(values.size())].c_str());
      } else if (kind == 1 && node->properties) {
        xmlAttrPtr attr = node->properties;
        if (rng.Next(2) == 0) xmlSetProp(node, attr->name, BAD_CAST "XXX");
        else xmlRemoveProp(attr);
      } else if (kind == 2) {
        xmlAddNextSibling(node, xmlCopyNode(node, 1));
      } else {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
      }
    }
    xmlXPathFreeObject(all);
    xmlXPathFreeContext(ctx);
    out.push_back(Serialize(doc));
    xmlFreeDoc(doc);
  }
  return out;
}

std::vector<std::string> XmlFiles(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".xml") out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The UBL examples: the syntax's own and the test files, all UBL.
std::vector<std::string> Examples(const std::string& shared) {
  auto out = XmlFiles(shared + "/ubl/examples");
  for (const auto& f : XmlFiles(shared + "/test/testfiles")) out.push_back(f);
  return out;
}

// Everything that is checked against the published rules, written once for all tests, and
// the published verdicts on it from one Saxon run.
struct Corpus {
  velnor::test::TempDir dir;
  std::vector<std::string> examples;   // copies in dir/in
  std::vector<UnitCase> units;         // documents in dir/in
  std::vector<std::string> mutants;    // in dir/in
  std::map<std::string, Ids> theirs;   // by file name without extension, when the oracle ran
  std::string skip;                    // why the oracle did not run
};

void Build(Corpus* c) {
  {
    const std::string shared = En16931Dir();
    const std::string in = c->dir.File("in"), out = c->dir.File("out");
    fs::create_directories(in);
    fs::create_directories(out);
    int index = 0;
    for (const auto& example : Examples(shared)) {
      const std::string copy = in + "/example-" + fs::path(example).filename().string();
      fs::copy_file(example, copy);
      c->examples.push_back(copy);
      // A bounded campaign: a dozen mutants of each example, the large one left out of it.
      if (fs::file_size(example) > 1000000) continue;
      int m = 0;
      for (const auto& mutant : Mutants(example, 12, 0x9e3779b97f4a7c15ULL + index++)) {
        const std::string file = in + "/mutant-" + std::to_string(index) + "-" + std::to_string(m++) + ".xml";
        velnor::test::WriteFile(file, mutant);
        c->mutants.push_back(file);
      }
    }
    ReadTestSets(shared + "/test/Invoice-unit-UBL", in, c->units);
    ReadTestSets(shared + "/test/CreditNote-unit-UBL", in, c->units);
  }
}

// The published verdicts on the whole corpus, from one Saxon run. A document on which the
// published rules stop (a value they cannot cast, a sequence where they expect one item) gets
// an empty report: it has no verdict.
void RunOracle(Corpus* c) {
  const std::string shared = En16931Dir();
  const std::string in = c->dir.File("in"), out = c->dir.File("out");
  {
    std::error_code ec;
    const auto java = velnor::test::RunProgram("/usr/bin/java", {"-version"});
    if (!fs::exists(kSaxonJar, ec) || java.exitCode != 0) {
      c->skip = "Saxon-HE or Java is not installed (scripts/install-deps.sh installs them)";
      return;
    }
    velnor::test::RunProgram("/usr/bin/java",
                             {"-cp", kSaxonJar, "net.sf.saxon.Transform", "-s:" + in,
                              "-xsl:" + shared + "/ubl/xslt/EN16931-UBL-validation.xslt", "-o:" + out});
    for (const auto& f : XmlFiles(out)) {
      const std::string svrl = velnor::test::ReadFile(f);
      if (svrl.find("</svrl:schematron-output>") != std::string::npos)
        c->theirs[fs::path(f).stem().string()] = FatalIds(svrl);  // Saxon writes every report as .xml
    }
  }
}

Corpus& TheCorpus() {
  static Corpus corpus;
  static const bool built = (Build(&corpus), true);
  (void)built;
  return corpus;
}

const Corpus& TheJudgedCorpus() {
  static const bool judged = (RunOracle(&TheCorpus()), true);
  (void)judged;
  return TheCorpus();
}

class OfficialRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (En16931Dir().empty()) GTEST_SKIP() << "the published EN 16931 material (../shared/en16931) is not there";
  }
  static bool OracleMissing() { return !TheJudgedCorpus().skip.empty(); }
  static const Ids* Theirs(const std::string& file) {
    const auto& theirs = TheCorpus().theirs;
    auto it = theirs.find(fs::path(file).stem().string());
    return it == theirs.end() ? nullptr : &it->second;
  }
};

TEST_F(OfficialRulesTest, ExamplesPassOurRules) {
  const auto& corpus = TheCorpus();
  ASSERT_GE(corpus.examples.size(), 40u);
  for (const auto& example : corpus.examples) EXPECT_EQ(Join(OurFatalIds(example)), "(none)") << example;
}

TEST_F(OfficialRulesTest, EveryUnitTestRaisesTheFatalRulesItExpects) {
  const auto& corpus = TheCorpus();
  ASSERT_GE(corpus.units.size(), 1000u);
  size_t errors = 0;
  for (const auto& unit : corpus.units) {
    const Ids ours = OurFatalIds(unit.file);
    Ids missing, unexpected;
    for (const auto& id : unit.errors)
      if (!ours.count(id)) missing.insert(id);
    for (const auto& id : unit.successes)
      if (ours.count(id)) unexpected.insert(id);
    errors += unit.errors.size();
    EXPECT_TRUE(missing.empty() && unexpected.empty())
        << unit.file << ": not raised " << Join(missing) << ", raised against expectation " << Join(unexpected);
  }
  EXPECT_GE(errors, 500u);
}

// The unit tests' documents and the mutants: ours fail the same fatal rules as the published.
// The examples pass the published rules too.
TEST_F(OfficialRulesTest, OursFailTheFatalRulesThePublishedFail) {
  if (OracleMissing()) GTEST_SKIP() << TheCorpus().skip;
  const auto& corpus = TheJudgedCorpus();
  for (const auto& example : corpus.examples) {
    const Ids* theirs = Theirs(example);
    ASSERT_NE(theirs, nullptr) << example << ": the published rules gave no verdict";
    EXPECT_EQ(Join(*theirs), "(none)") << example << " (published rules)";
  }
  std::vector<std::string> files = corpus.mutants;
  for (const auto& unit : corpus.units) files.push_back(unit.file);
  size_t compared = 0, failing = 0;
  for (const auto& file : files) {
    const Ids* theirs = Theirs(file);
    if (!theirs) continue;  // the published rules stopped on it (a value they could not cast)
    ++compared;
    failing += !theirs->empty();
    EXPECT_EQ(Join(OurFatalIds(file)), Join(*theirs)) << file;
  }
  std::cout << "[ oracle   ] " << compared << " of " << files.size() << " documents judged by the published rules ("
            << corpus.mutants.size() << " mutants), " << failing << " of them failing\n";
  // Most files reach a verdict of the published rules, and many of them fail.
  EXPECT_GE(compared * 10, files.size() * 8);
  EXPECT_GE(failing, 600u);
  EXPECT_GE(corpus.mutants.size(), 300u);
}

}  // namespace
