/*
 * Tests the XML wrapper: parsing strings and files with error details, XPath selection through
 * declared prefixes, whitespace handling, schema validation through a shared SchemaCache, and XSLT
 * templates compiled from strings, from files or through a file cache. Each test makes a fresh
 * Document with Document::create. It sets that document's flags and schemas before loadXML or
 * load, then reads parseError or the tree. Temporary inputs come from WriteTemp, wrapped in
 * TempFile so they are removed when the test's scope ends. The last tests cover the isd prefix
 * that CreateDOM predeclares and the element index behind the vi:elements extension function.
 */
#include "core/XmlService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "core/uExceptions.h"
#include "core/uXMLUtils.h"

using namespace velnor;
using velnor::xml::Document;

namespace {

// mkstemp needs the name to end in the XXXXXX pattern, so the suffix is added afterwards by
// renaming; a name like /tmp/velnor-xmltest-AbC123 becomes /tmp/velnor-xmltest-AbC123.xsd. The
// content is written in binary mode so its bytes reach the parser unchanged.
std::string WriteTemp(const std::string& content, const std::string& suffix = ".xml") {
  char name[] = "/tmp/velnor-xmltest-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  close(fd);
  const std::string path = std::string(name) + suffix;
  std::rename(name, path.c_str());
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The destructor deletes the file, so cleanup also happens when an ASSERT leaves the test early.
struct TempFile {
  explicit TempFile(const std::string& content, const std::string& suffix = ".xml")
      : path(WriteTemp(content, suffix)) {}
  ~TempFile() { std::remove(path.c_str()); }
  std::string path;
};

// Root in namespace urn:t must hold one or more n elements of type xs:int, so an n with text x
// fails validation.
const char* kTinySchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t"
           xmlns="urn:t" elementFormDefault="qualified">
  <xs:element name="root">
    <xs:complexType><xs:sequence>
      <xs:element name="n" type="xs:int" maxOccurs="unbounded"/>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>)";

}  // namespace

TEST(XmlService, BadInputEndsInAParseErrorWithItsPlace) {
  std::string deep;
  // Opens 100000 nested elements and never closes them, so parsing must stop with an error rather
  // than overflow.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  struct Case {
    const char* name;
    std::string data;
    // Empty, blank and deeply nested input have no fixed place where the parser gives up, so their
    // line is left unchecked.
    int line;  // 0: any
  };
  const std::vector<Case> cases = {
      {"unclosed element", "<a>\n<b>\n</a>", 3},
      {"zero bytes", "", 0},
      {"only blanks", "   \n  ", 0},
      {"text, not XML", "Faktura 2024/17\nCelkem 100 Kč", 1},
      {"invalid UTF-8", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xff\xfe</a>"),
       2},
      {"deep nesting", deep, 0},
  };
  for (const auto& c : cases) {
    auto doc = Document::create();
    EXPECT_FALSE(doc->loadXML(c.data)) << c.name;
    EXPECT_NE(doc->parseError().errorCode, 0) << c.name;
    EXPECT_FALSE(doc->parseError().reason.empty()) << c.name;
    if (c.line) {
      EXPECT_EQ(doc->parseError().line, c.line) << c.name;
    }
    // A failed load leaves no tree behind, so nothing can be read from a half-parsed document.
    EXPECT_FALSE(doc->hasTree()) << c.name;
  }
}

TEST(XmlService, FileLoadReportsAddressAndSourceLine) {
  TempFile file("<a>\n  <b>text</c>\n</a>");
  auto doc = Document::create();
  EXPECT_FALSE(doc->load(file.path));
  EXPECT_EQ(doc->parseError().line, 2);
  EXPECT_EQ(doc->parseError().url, file.path);
  EXPECT_EQ(doc->parseError().srcText, "  <b>text</c>");

  auto missing = Document::create();
  // A missing file is reported through parseError with a nonzero code, not by an exception.
  EXPECT_FALSE(missing->load("/nonexistent/velnor/file.xml"));
  EXPECT_NE(missing->parseError().errorCode, 0);
}

TEST(XmlService, HugeAttributeIsHandledWithoutCrash) {
  // 12 MiB attribute: either outcome is accepted, as long as the value keeps its full length on
  // success or a code is set on failure.
  std::string data = "<a v=\"" + std::string(12 * 1024 * 1024, 'x') + "\"/>";
  auto doc = Document::create();
  if (doc->loadXML(data)) {
    EXPECT_EQ(doc->selectSingleNode("/a/@v").text().size(), 12u * 1024 * 1024);
  } else {
    EXPECT_NE(doc->parseError().errorCode, 0);
  }
}

TEST(XmlService, ExternalEntitiesAndDtdsAreNeverLoaded) {
  TempFile secret("TOP-SECRET-CONTENT", ".txt");
  const std::string data = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" +
                           secret.path + "\">]>\n<a>before &e; after</a>";
  auto doc = Document::create();
  // Even with resolveExternals switched on, the entity that points at a local file must not be
  // expanded; the load still succeeds.
  doc->resolveExternals = true;
  ASSERT_TRUE(doc->loadXML(data)) << doc->parseError().reason;
  EXPECT_EQ(doc->documentElement().text().find("TOP-SECRET"), std::string::npos);
  EXPECT_EQ(doc->xml().find("TOP-SECRET"), std::string::npos);

  // An external DTD on a network address is neither fetched nor an error.
  auto remote = Document::create();
  // A remote external DTD is neither fetched nor a cause of failure.
  EXPECT_TRUE(remote->loadXML("<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/evil.dtd\"><a>x</a>"));
}

TEST(XmlService, SelectionUsesDeclaredPrefixesAndFailsForUndeclaredOnes) {
  auto doc = Document::create();
  // Both quote styles are accepted. Prefix p is bound to urn:p, the document's default namespace,
  // so the unprefixed r and i elements match /p:r/p:i.
  doc->setSelectionNamespaces("xmlns:p='urn:p' xmlns:q=\"urn:q\"");
  ASSERT_TRUE(doc->loadXML("<r xmlns='urn:p'><i>1</i><i>2</i><i>3</i></r>"));
  auto list = doc->selectNodes("/p:r/p:i");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->length(), 3);
  EXPECT_EQ(list->item(2).text(), "3");
  // Items are zero-based, so index 3 is past the three matches and yields a null node rather than
  // an exception.
  EXPECT_TRUE(list->item(3).isNull());
  // A declared prefix with no matching element gives a null node; an undeclared prefix or a
  // malformed expression throws EXmlService.
  EXPECT_TRUE(doc->selectSingleNode("/q:r").isNull());
  EXPECT_THROW(doc->selectSingleNode("/z:r"), EXmlService);
  EXPECT_THROW(doc->selectSingleNode("/p:r[("), EXmlService);
}

TEST(XmlService, NodesKeepTheirTreeAlive) {
  xml::Node node;
  {
    auto doc = Document::create();
    ASSERT_TRUE(doc->loadXML("<a><b>kept</b></a>"));
    // The copied node outlives the Document pointer and must still keep its tree readable.
    node = doc->selectSingleNode("/a/b");
  }
  EXPECT_EQ(node.text(), "kept");
  EXPECT_EQ(node.xml(), "<b>kept</b>");
}

TEST(XmlService, WhitespaceIsKeptOnlyWhenAsked) {
  const std::string data = "<a>\n  <b> x </b>\n</a>";
  auto keep = Document::create();
  keep->preserveWhiteSpace = true;
  ASSERT_TRUE(keep->loadXML(data));
  // Kept whitespace joins as newline plus two blanks, then " x ", then newline. When dropped, only
  // the blank-only text nodes go, and b's own " x " stays.
  EXPECT_EQ(keep->documentElement().text(), "\n   x \n");
  auto drop = Document::create();
  ASSERT_TRUE(drop->loadXML(data));
  EXPECT_EQ(drop->documentElement().text(), " x ");
}

TEST(XmlService, SchemaValidationOnLoadReportsTheLine) {
  TempFile xsd(kTinySchema, ".xsd");
  auto cache = std::make_shared<xml::SchemaCache>();
  // add reads the schema file at once, so a missing file throws here, as the end of the test
  // checks.
  cache->add("urn:t", xsd.path);

  auto good = Document::create();
  good->validateOnParse = true;
  good->setSchemas(cache);
  EXPECT_TRUE(good->loadXML("<root xmlns='urn:t'><n>1</n><n>2</n></root>"));

  auto bad = Document::create();
  bad->validateOnParse = true;
  bad->setSchemas(cache);
  // The third line's <n>x</n> is not an int; the reason quotes the bad value and srcText holds
  // that line.
  EXPECT_FALSE(bad->loadXML("<root xmlns='urn:t'>\n<n>1</n>\n<n>x</n>\n</root>"));
  EXPECT_EQ(bad->parseError().line, 3);
  EXPECT_NE(bad->parseError().reason.find("'x'"), std::string::npos) << bad->parseError().reason;
  EXPECT_EQ(bad->parseError().srcText, "<n>x</n>");

  auto otherNs = Document::create();
  otherNs->validateOnParse = true;
  otherNs->setSchemas(cache);
  // A root in a namespace the cache has no schema for fails instead of passing unchecked.
  EXPECT_FALSE(otherNs->loadXML("<root xmlns='urn:other'/>"));

  EXPECT_THROW(cache->add("urn:x", "/nonexistent/schema.xsd"), EXmlService);
}

TEST(XmlService, TransformPassesParametersAsPlainStrings) {
  auto sheet = xml::XsltTemplate::compileString(R"(<xsl:stylesheet version="1.0"
      xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
    <xsl:output method="text"/>
    <xsl:param name="p"/>
    <xsl:template match="/">[<xsl:value-of select="$p"/>|<xsl:value-of select="/a"/>]</xsl:template>
  </xsl:stylesheet>)");
  auto input = Document::create();
  ASSERT_TRUE(input->loadXML("<a>žluťoučký</a>"));
  std::string out;
  // The parameter arrives as a string value, not as an XPath expression, so quotes, ampersand and
  // angle brackets come out literally. The text output method leaves them unescaped, and the
  // non-ASCII input text passes through as UTF-8.
  ASSERT_TRUE(sheet->transform(*input, {{"p", "it's \"quoted\" & <odd>"}}, out));
  EXPECT_EQ(out, "[it's \"quoted\" & <odd>|žluťoučký]");
}

TEST(XmlService, FailingOrBrokenStylesheets) {
  auto terminating = xml::XsltTemplate::compileString(R"(<xsl:stylesheet version="1.0"
      xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
    <xsl:template match="/"><xsl:message terminate="yes">stop</xsl:message></xsl:template>
  </xsl:stylesheet>)");
  auto input = Document::create();
  ASSERT_TRUE(input->loadXML("<a/>"));
  std::string out;
  // A terminating xsl:message makes transform return false; compile problems throw instead.
  EXPECT_FALSE(terminating->transform(*input, {}, out));

  EXPECT_THROW(xml::XsltTemplate::compileString("<not-a-stylesheet/>"), EXmlService);
  EXPECT_THROW(xml::XsltTemplate::compileString("<broken"), EXmlService);
  EXPECT_THROW(xml::XsltTemplate::compileFile("/nonexistent/sheet.xsl"), EXmlService);
}

TEST(XmlService, CachedStylesheetFollowsFileChanges) {
  const std::string v1 =
      R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"><xsl:output method="text"/><xsl:template match="/">one</xsl:template></xsl:stylesheet>)";
  TempFile file(v1, ".xsl");
  auto input = Document::create();
  ASSERT_TRUE(input->loadXML("<a/>"));
  std::string out;
  auto first = xml::XsltTemplate::cachedFile(file.path);
  // An unchanged file yields the same cached template object.
  EXPECT_EQ(first, xml::XsltTemplate::cachedFile(file.path));
  ASSERT_TRUE(first->transform(*input, {}, out));
  EXPECT_EQ(out, "one");
  std::string v2 = v1;
  // The new text differs from v1 in length as well as content; the next cachedFile call must hand
  // back a template built from it.
  v2.replace(v2.find(">one<"), 5, ">two, longer<");
  std::ofstream(file.path, std::ios::binary | std::ios::trunc) << v2;
  ASSERT_TRUE(xml::XsltTemplate::cachedFile(file.path)->transform(*input, {}, out));
  EXPECT_EQ(out, "two, longer");
}

TEST(XmlService, IsdPrefixFollowsTheLaterIsdocNamespace) {
  auto doc = CreateDOM();
  ASSERT_TRUE(doc->loadXML(
      "<Invoice xmlns='http://isdoc.cz/namespace/2013' version='6.0.1'><ID>X</ID></Invoice>"));
  // CreateDOM documents resolve isd to the ISDOC namespace the invoice uses; the foreign namespace
  // below gives a null node.
  EXPECT_EQ(doc->selectSingleNode("/isd:Invoice/@version").text(), "6.0.1");

  auto other = CreateDOM();
  ASSERT_TRUE(other->loadXML("<Invoice xmlns='urn:foreign' version='5.3'/>"));
  EXPECT_TRUE(other->selectSingleNode("/isd:Invoice/@version").isNull());
}

// vi:elements lists the elements of one expanded name in document order, nested ones and the
// namespace included, and a tree changed after parsing is looked up as it is now.
TEST(XmlService, ElementIndexListsElementsByNameInDocumentOrder) {
  // vi:elements takes a namespace URI and a local name; an empty URI means elements in no
  // namespace.
  auto sheet = xml::XsltTemplate::compileString(R"xsl(<xsl:stylesheet version="1.0"
      xmlns:xsl="http://www.w3.org/1999/XSL/Transform" xmlns:vi="urn:velnor:element-index">
    <xsl:output method="text"/>
    <xsl:template match="/">
      <xsl:for-each select="vi:elements('urn:a', 'x')"><xsl:value-of select="@n"/>,</xsl:for-each>
      <xsl:text>|</xsl:text>
      <xsl:for-each select="vi:elements('', 'x')"><xsl:value-of select="@n"/>,</xsl:for-each>
      <xsl:text>|</xsl:text>
      <xsl:value-of select="count(vi:elements('urn:a', 'none'))"/>
    </xsl:template>
  </xsl:stylesheet>)xsl");
  auto dom = Document::create();
  ASSERT_TRUE(dom->loadXML(R"(<r xmlns:a="urn:a"><a:x n="1"><a:x n="2"/><x n="3"/></a:x>)"
                           R"(<y><a:x n="4"/></y><x n="5"><a:x n="6"/></x></r>)"));
  std::string out;
  ASSERT_TRUE(sheet->transform(*dom, {}, out));
  // In document order the urn:a x elements are n=1, its nested n=2, n=4 inside y and n=6 inside
  // the unqualified x; the unqualified ones are 3 and 5; no element named none exists.
  EXPECT_EQ(out, "1,2,4,6,|3,5,|0");
  // A successful parse leaves an index on the document.
  ASSERT_NE(dom->elementIndex(), nullptr);

  // Removing an element drops the index made while parsing; the lookup walks the tree instead.
  auto y = dom->selectSingleNode("/r/y");
  ASSERT_TRUE(y);
  // y holds n=4, so after removal the tree walk gives 1,2,6 and the index is gone.
  dom->documentElement().removeChild(y);
  EXPECT_EQ(dom->elementIndex(), nullptr);
  ASSERT_TRUE(sheet->transform(*dom, {}, out));
  EXPECT_EQ(out, "1,2,6,|3,5,|0");
}
