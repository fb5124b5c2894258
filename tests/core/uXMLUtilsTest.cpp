/*
 * Checks the XML helpers: version parsing and comparison, the choice of rule and view templates
 * for a document version, and node readers that fall back to a given default. It also covers the
 * node list iterator's positions, reading the version attribute from a file, and the templates
 * folder taken from VELNOR_TEMPLATES_DIR. Number and date readers are checked under a
 * decimal-comma locale where one is installed.
 */
#include "core/uXMLUtils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>

#include "core/uExceptions.h"

using namespace velnor;

namespace {

DOMNode Root(const std::string& xml) {
  auto doc = CreateDOM();
  EXPECT_TRUE(doc->loadXML(xml)) << doc->parseError().reason;
  return doc->documentElement();
}

}  // namespace

// ParseVersion takes up to three runs of digits and ignores everything between them. Leading zeros
// drop out, a fourth run is ignored, and missing parts are 0, so "v5.3beta" gives 5, 3, 0.
TEST(Versions, ParseVersionTable) {
  struct Case {
    const char* text;
    int major, minor, release;
  } cases[] = {
      {"05 . 02 . 003", 5, 2, 3},
      {"v5.3beta", 5, 3, 0},
      {"no digits", 0, 0, 0},
      {"", 0, 0, 0},
      {"6", 6, 0, 0},
      {"5.3.1", 5, 3, 1},
      {"5.2.3.9", 5, 2, 3},
      {"x 10.0 y", 10, 0, 0},
      {"000", 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseVersion(c.text), std::make_tuple(c.major, c.minor, c.release)) << c.text;
  }
}

// Versions are compared part by part as numbers, with missing parts counted as 0. That is why
// "5.10" is above "5.9" and "5.2" equals "5.2.0".
TEST(Versions, CompareAndPickTemplates) {
  EXPECT_EQ(CompareVersions("5.2", "5.2.0"), 0);
  EXPECT_LT(CompareVersions("5.2.3", "5.3"), 0);
  EXPECT_GT(CompareVersions("6.0", "5.3"), 0);
  EXPECT_GT(CompareVersions("5.3.1", "5.3"), 0);
  EXPECT_GT(CompareVersions("5.10", "5.9"), 0);

  // The rules chosen are the newest set not above the version, such as 5.2.3 to 5.2 and 5.1 to
  // 5.0. Anything from 6.0 up to 6.0.1 uses 6.0.1. Versions above the newest, below 5.0, empty or
  // unreadable fall back to 6.0.2.
  struct Case {
    const char* version;
    const char* rules;
  } rules[] = {{"5.3", "5.3"},     {"5.2.3", "5.2"},   {"5.2", "5.2"},   {"5.1", "5.0"},
               {"5.0", "5.0"},     {"5.3.1", "5.3"},   {"6.0", "6.0.1"}, {"6.0.0", "6.0.1"},
               {"6.0.1", "6.0.1"}, {"6.0.2", "6.0.2"}, {"6.1", "6.0.2"}, {"7.0", "6.0.2"},
               {"4.0", "6.0.2"},   {"", "6.0.2"},      {"abc", "6.0.2"}};
  for (const auto& c : rules) {
    EXPECT_EQ(SchematronVersionFor(c.version), c.rules) << c.version;
    EXPECT_EQ(ViewTemplateVersionFor(c.version), "5.0") << c.version;
  }
  EXPECT_EQ(NewestSupportedVersion(), "6.0.2");
  EXPECT_EQ(SupportedVersionsText(),
            "6.0.2, 6.0.1, 6.0, 5.3.1, 5.3, 5.2.3, 5.2.2, 5.2.1, 5.2, 5.1, 5.0");
  // The newer-version path starts above 6.0.2.
  for (const char* newer : {"6.0.3", "6.1", "7.0"})
    EXPECT_GT(CompareVersions(newer, NewestSupportedVersion()), 0) << newer;
  for (const std::string& supported : SupportedVersions())
    EXPECT_LE(CompareVersions(supported, NewestSupportedVersion()), 0) << supported;
}

// StrToFloatDot accepts only a dot as the decimal sign and trims only outer spaces. It returns the
// default for a comma, inner spaces, inf, nan, hex, an exponent with no digits and a second dot.
// The previous numeric locale is saved first and restored at the end.
TEST(Readers, NumbersUseADotWhateverTheLocale) {
  // A locale with a decimal comma, where one is installed; the readers must not care.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  for (const char* loc : {"cs_CZ.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, loc)) break;

  struct Case {
    const char* text;
    double expected;
  } cases[] = {{" 12.5 ", 12.5}, {"12,5", -1}, {"1 000.00", -1}, {"", -1},    {"-3", -3},
               {"+2.5e2", 250},  {"1.", 1},    {".5", 0.5},      {"1e", -1},  {"inf", -1},
               {"nan", -1},      {"0x10", -1}, {"25.50", 25.5},  {"abc", -1}, {"1.2.3", -1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrToFloatDot(c.text, -1), c.expected) << c.text;

  // NodeFloat gives the default 1 both for the comma value and for a missing node.
  auto root = Root("<a><r> 25.50 </r><c>25,5</c></a>");
  EXPECT_DOUBLE_EQ(NodeFloat(root, "r", 1), 25.5);
  EXPECT_DOUBLE_EQ(NodeFloat(root, "c", 1), 1);
  EXPECT_DOUBLE_EQ(NodeFloat(root, "missing", 1), 1);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// NodeText keeps inner and outer whitespace, and "@at" selects an attribute. NodeInteger trims
// spaces but returns the default for trailing letters or an empty element. A null node gives the
// default, a null selection, or a null list from NodeSelectAll.
TEST(Readers, TextIntegerAndSelection) {
  auto root = Root("<a at='v'><t>  padded  </t><i> 42 </i><x>4x</x><e/><n>-7</n></a>");
  EXPECT_EQ(NodeText(root, "t"), "  padded  ");
  EXPECT_EQ(NodeText(root, "@at"), "v");
  EXPECT_EQ(NodeText(root, "missing", "def"), "def");
  EXPECT_EQ(NodeText(DOMNode(), "t", "def"), "def");
  EXPECT_EQ(NodeInteger(root, "i", 1), 42);
  EXPECT_EQ(NodeInteger(root, "n", 1), -7);
  EXPECT_EQ(NodeInteger(root, "x", 1), 1);
  EXPECT_EQ(NodeInteger(root, "e", 1), 1);
  EXPECT_EQ(NodeInteger(root, "missing", 3), 3);
  EXPECT_TRUE(NodeSelect(DOMNode(), "t").isNull());
  EXPECT_EQ(NodeSelectAll(DOMNode(), "t"), nullptr);
  EXPECT_EQ(NodeSelectAll(root, "none")->length(), 0);
}

// NodeDate ignores a zone suffix and surrounding spaces and gives 0 for a missing node. It throws
// EConvertError for an impossible day or month and for an empty element. 2000 is a leap year, so
// 29 February parses.
TEST(Readers, Dates) {
  auto root = Root(
      "<a><z>2010-02-03+01:00</z><p> 2024-12-31 </p><bad>2010-02-30</bad><m>2010-13-01</m>"
      "<e></e></a>");
  EXPECT_EQ(NodeDate(root, "z"), EncodeDate(2010, 2, 3));
  EXPECT_EQ(NodeDate(root, "p"), EncodeDate(2024, 12, 31));
  EXPECT_EQ(NodeDate(root, "missing"), 0);
  EXPECT_THROW(NodeDate(root, "bad"), EConvertError);
  EXPECT_THROW(NodeDate(root, "m"), EConvertError);
  EXPECT_THROW(NodeDate(root, "e"), EConvertError);
  EXPECT_THROW(ParseISODate(""), EConvertError);
  EXPECT_EQ(ParseISODate("2000-02-29"), EncodeDate(2000, 2, 29));
}

namespace {

// Inherits the constructors only, so the test can make an iterator directly.
class ListIterator : public TXMLNodesIterator {
 public:
  using TXMLNodesIterator::TXMLNodesIterator;
};

}  // namespace

// Position runs from -1, before the first node, to Count, past the last. Next past the end stays
// at Count, and Prior before the start stays at -1. Both return false there.
TEST(Iterators, PositionsOverNoListAndAListOfThree) {
  ListIterator none(nullptr);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_FALSE(none.First());
  EXPECT_FALSE(none.Last());
  EXPECT_FALSE(none.Next());
  EXPECT_EQ(none.Count(), 0);

  auto root = Root("<a><i>0</i><i>1</i><i>2</i></a>");
  ListIterator three(NodeSelectAll(root, "i"));
  EXPECT_FALSE(three.IsEmpty());
  EXPECT_TRUE(three.Last());
  EXPECT_EQ(three.Position(), 2);
  EXPECT_EQ(three.CurrentNode().text(), "2");
  EXPECT_FALSE(three.Next());
  EXPECT_EQ(three.Position(), 3);
  EXPECT_FALSE(three.Next());
  EXPECT_EQ(three.Position(), 3);
  EXPECT_TRUE(three.First());
  EXPECT_FALSE(three.Prior());
  EXPECT_EQ(three.Position(), -1);
  EXPECT_FALSE(three.Prior());
  EXPECT_EQ(three.Position(), -1);

  std::string seen;
  for (bool ok = three.First(); ok; ok = three.Next()) seen += three.CurrentNode().text();
  EXPECT_EQ(seen, "012");
}

// mkstemp gives a file name of its own. The lambda rewrites that file for each case.
TEST(Versions, VersionOfFile) {
  char name[] = "/tmp/velnor-version-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  auto write = [&](const std::string& text) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
  };

  // A missing file leaves the passed version untouched, while a file that is not XML sets it to
  // "". An empty path gives the newest supported version. The version comes from the version
  // attribute under either namespace, and it is "" when the attribute is absent.
  std::string version = "keep";
  DocumentVersionOfFile("/nonexistent/velnor.isdoc", version);
  EXPECT_EQ(version, "keep");
  EXPECT_EQ(VersionOfFile(""), "6.0.2");

  write("<Invoice xmlns='http://isdoc.cz/namespace/invoice' version='5.2'/>");
  EXPECT_EQ(VersionOfFile(name), "5.2");
  write("<Invoice xmlns='http://isdoc.cz/namespace/2013' version='6.0.2'/>");
  EXPECT_EQ(VersionOfFile(name), "6.0.2");
  write("<Invoice xmlns='http://isdoc.cz/namespace/invoice'/>");
  EXPECT_EQ(VersionOfFile(name), "");
  write("not xml");
  version = "keep";
  DocumentVersionOfFile(name, version);
  EXPECT_EQ(version, "");
  std::remove(name);
}

// The environment variable is saved and restored so later tests see the original folder. PathJoin
// adds a separator only when the first part lacks one.
TEST(Templates, EnvironmentOverridesTheFolder) {
  const char* old = std::getenv("VELNOR_TEMPLATES_DIR");
  const std::string saved = old ? old : "";
  setenv("VELNOR_TEMPLATES_DIR", "/some/where", 1);
  EXPECT_EQ(TemplatesDir(), "/some/where");
  unsetenv("VELNOR_TEMPLATES_DIR");
  EXPECT_NE(TemplatesDir().find("templates"), std::string::npos);
  if (old) setenv("VELNOR_TEMPLATES_DIR", saved.c_str(), 1);
  EXPECT_EQ(PathJoin("/a/", "b"), "/a/b");
  EXPECT_EQ(PathJoin("/a", "b"), "/a/b");
}
