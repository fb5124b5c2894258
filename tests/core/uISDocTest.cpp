// Loading and validation of documents against small schema and rule fixtures of our own.
#include "core/uISDoc.h"

#include <gtest/gtest.h>
#include <libxml/xmlmemory.h>
#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

using test::TempDir;
using test::TestContext;

// Amount must be a number; Note exists from 5.3 on (5.2 lacks it).
std::string Schema(bool withNote) {
  // The version attribute is typed as a plain string, so this schema never rejects an invoice
  // because of its version. Note is the only optional element, and the sequence ends right after
  // it. An invoice with a Note passes Schema(true) but fails Schema(false), because there the
  // sequence closes after Amount.
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="http://isdoc.cz/namespace/invoice"
           xmlns="http://isdoc.cz/namespace/invoice" elementFormDefault="qualified">
  <xs:element name="Invoice">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="ID" type="xs:string"/>
        <xs:element name="Amount" type="xs:decimal"/>
)") + (withNote ? "        <xs:element name=\"Note\" type=\"xs:string\" minOccurs=\"0\"/>\n" : "") +
         R"(      </xs:sequence>
      <xs:attribute name="version" type="xs:string"/>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";
}

// Fails every negative amount with a text that names the rule set; the ID "STOP" makes the
// transformation itself fail.
std::string Rules(const std::string& label) {
  // The label goes into svrl:text without escaping, so it must hold no markup; callers pass labels
  // such as "cs 5.3". For Amount -5, one failed-assert is produced with the text "cs 5.3: <Amount>
  // 100% záporná". A non-negative amount gives an empty schematron-output.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:svrl="http://purl.oclc.org/dsdl/svrl" xmlns:isd="http://isdoc.cz/namespace/invoice">
  <xsl:output method="xml" encoding="UTF-8"/>
  <xsl:template match="/">
    <xsl:if test="isd:Invoice/isd:ID = 'STOP'"><xsl:message terminate="yes">stop</xsl:message></xsl:if>
    <svrl:schematron-output>
      <xsl:for-each select="isd:Invoice/isd:Amount[number(.) &lt; 0]">
        <svrl:failed-assert test="isd:Amount &gt;= 0" location="/Invoice/Amount">
          <svrl:text>)" +
         label + R"(: &lt;Amount&gt; 100% záporná</svrl:text>
        </svrl:failed-assert>
      </xsl:for-each>
    </svrl:schematron-output>
  </xsl:template>
</xsl:stylesheet>
)";
}

// Text output gives one CRLF-ended line per failed-assert, so a report with no failed-assert
// renders as an empty string. One negative amount renders as "cs 5.3: <Amount> 100% záporná\r\n",
// which RuleFailureGivesTheRenderedReport expects verbatim as the error text.
const char* kRenderer = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:svrl="http://purl.oclc.org/dsdl/svrl">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:template match="/">
    <xsl:for-each select="//svrl:failed-assert">
      <xsl:value-of select="svrl:text"/><xsl:text>&#13;&#10;</xsl:text>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
)";

// Line 4 holds the amount, so a bad amount fails the schema on line 4.
std::string Invoice(const std::string& version, const std::string& amount = "10",
                    const std::string& extra = "", const std::string& id = "FV-1") {
  // The version "-" leaves out the attribute entirely; the missing-version and missing-schema
  // cases use it. Any other value, such as "5.3", becomes version="5.3".
  const std::string attribute = version == "-" ? "" : " version=\"" + version + "\"";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Invoice xmlns=\"http://isdoc.cz/namespace/invoice\"" +
         attribute +
         ">\n"
         "<ID>" +
         id +
         "</ID>\n"
         "<Amount>" +
         amount + "</Amount>\n" + extra + "</Invoice>\n";
}

// Each test gets fresh template, document and temporary folders. The template folder holds one
// schema per version and one rule file per version and language, and the environment variable
// points the lookup at it.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These four versions get the schema that allows Note.
    for (const char* version : {"5.3", "5.2.3", "5.1", "6.0"}) {
      test::WriteFile(templates.File(std::string("isdoc-invoice-") + version + "-dsig.xsd"),
                      Schema(true));
    }
    // Only 5.2 gets the schema without Note; NewestSchemaSwitchChecksAgainstTheNewestSchema relies
    // on that difference.
    test::WriteFile(templates.File("isdoc-invoice-5.2-dsig.xsd"), Schema(false));
    // Rule files exist only for 5.3, 5.2 and 5.0. Their labels, such as "sk 5.2", let a test see
    // which file ran; 5.2.3 is served by the 5.2 rules and 5.1 by the 5.0 rules.
    for (const char* version : {"5.3", "5.2", "5.0"}) {
      for (const char* language : {"cs", "en", "sk"}) {
        test::WriteFile(templates.File(std::string("isdoc-invoice-") + version +
                                       "-check-schematron_" + language + ".xsl"),
                        Rules(std::string(language) + " " + version));
      }
    }
    // A single renderer serves every version and language; MissingStageFilesFail removes it to
    // test that path.
    test::WriteFile(templates.File("isdoc-invoice-result-schematron-svrl.xsl"), kRenderer);
    test::CopyManifestSchema(templates.Path());
    // The variable is set before the context is created and before any document is opened, so
    // every lookup sees the files written above.
    env = std::make_unique<test::ScopedEnv>("VELNOR_TEMPLATES_DIR", templates.Path());
    context = TestContext::Create();
    context->tempFolder = temps.Path();
    // The error log is named inside the document folder; FailedValidationLandsInTheErrorLog reads
    // it back from there.
    context->storage->WriteString("AllowWriteErrorLogFileName", docs.File("ISDOCLog.xml"));
    // Message boxes are collected instead of shown. TearDown removes the handler and resets the
    // language to cs, because some tests switch to en or sk.
    SetMessageBoxHandler([this](const std::string& text) { boxes.push_back(text); });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    UseLanguage("cs");
  }

  // Returns the full path, so the result can go straight to Open.
  std::string Plain(const std::string& name, const std::string& content) {
    test::WriteFile(docs.File(name), content);
    return docs.File(name);
  }
  std::string Archive(const std::string& name, const test::ZipItems& items) {
    test::WriteZip(docs.File(name), items);
    return docs.File(name);
  }
  // A null callback means a newer version ends the load silently. A non-empty name stands in for
  // the file name in findings.
  std::shared_ptr<TISDocument> Open(const std::string& path,
                                    TNewerVersionCallback callback = nullptr,
                                    const std::string& name = "") {
    return TISDocument::Create(path, context, std::move(callback), name);
  }
  // Opens a document that must fail its checks silently; returns the text of its finding.
  std::string OpenFailing(const std::string& path) {
    EXPECT_THROW(Open(path), EAbort);
    EXPECT_EQ(context->errorPreviews, 1);
    EXPECT_EQ(context->messages->Count(), 1);
    return context->messages->GetText(0);
  }

  TempDir templates, docs, temps;
  std::unique_ptr<test::ScopedEnv> env;
  std::shared_ptr<TestContext> context;
  std::vector<std::string> boxes;
};

// The cases cover extensions in any letter case, a name without an extension and trailing NUL
// padding. For a plain file DocumentFileName is its own name; for an archive it is the entry name.
TEST_F(DocumentTest, LoadsPlainFilesAndArchives) {
  const std::string xml = Invoice("5.3");
  struct Case {
    std::string path;
    bool plain;
    std::string documentFileName;
  } cases[] = {
      {Plain("a.isdoc", xml), true, "a.isdoc"},
      {Plain("a.xml", xml), true, "a.xml"},
      {Plain("~IS1234", xml), true, "~IS1234"},
      {Plain("padded.isdoc", xml + std::string(300, '\0')), true, "padded.isdoc"},
      {Archive("a.isdocx", {{"manifest.xml", "<m/>"}, {"faktura.isdoc", xml}}), false,
       "faktura.isdoc"},
      {Archive("B.ISDOCX", {{"Faktura.ISDOC", xml}}), false, "Faktura.ISDOC"},
      {Archive("padded.IsDocX", {{"f.isdoc", xml + std::string(5, '\0')}}), false, "f.isdoc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto document = Open(c.path);
    EXPECT_EQ(document->FileName(), c.path);
    EXPECT_EQ(document->DocumentFileName(), c.documentFileName);
    EXPECT_EQ(document->IsPlainFile(), c.plain);
    // GetXML equals the unpadded text in every case, so the trailing NULs are dropped from the
    // in-memory copy.
    EXPECT_EQ(document->GetXML(), xml);
    EXPECT_EQ(document->Version(), "5.3");
    EXPECT_EQ(NodeText(document->XMLDocument()->documentNode(), "/isd:Invoice/isd:ID"), "FV-1");
    // After a successful validation no temporary copy remains.
    EXPECT_TRUE(context->ExistingTempFiles().empty()) << "the temporary copy is removed";
    if (!c.plain) {
      EXPECT_GE(document->Archive().Count(), 1);
    }
  }
  EXPECT_EQ(context->messages->Count(), 0);
  EXPECT_EQ(context->errorPreviews, 0);
  EXPECT_TRUE(boxes.empty());
  // The padded file on disk keeps its full size, xml.size() + 300 bytes; only the loaded copy is
  // trimmed.
  EXPECT_EQ(test::ReadFile(docs.File("padded.isdoc")).size(), xml.size() + 300)
      << "the file is left alone";
}

TEST_F(DocumentTest, LoadsInvoicesInOtherEncodings) {
  // "Žluťoučký" in windows-1250; the tree holds it as UTF-8 and the raw bytes stay as read.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n"
      "<Invoice xmlns=\"http://isdoc.cz/namespace/invoice\" version=\"5.3\">\n"
      "<ID>\x8Elu\x9Dou\xE8k\xFD</ID>\n<Amount>-1</Amount>\n</Invoice>\n";
  // The amount -1 fails the rules. This switch turns that failure into a message instead of an
  // abort, and that message proves the rules ran on the converted tree.
  context->testMode = CFXTestMode::IgnoreRuleFailures;
  auto document = Open(Plain("cp1250.isdoc", xml));
  // GetXML returns the bytes as read, not the UTF-8 form held in the tree.
  EXPECT_EQ(document->GetXML(), xml);
  EXPECT_EQ(NodeText(document->XMLDocument()->documentNode(), "/isd:Invoice/isd:ID"), "Žluťoučký");
  ASSERT_EQ(context->messages->Count(), 1) << "the rules saw the document";
  // The rule text "<Amount>" shows up in the finding as "{Amount}".
  EXPECT_NE(context->messages->GetText(0).find("cs 5.3: {Amount}"), std::string::npos);
}

TEST_F(DocumentTest, ArchiveUsesTheFirstRootLevelInvoice) {
  // The entry in sub/ comes first in the archive but is skipped. Among the root-level entries,
  // archive order decides, so first.isdoc wins over second.isdoc.
  auto document = Open(Archive("a.isdocx", {{"sub/x.isdoc", Invoice("5.3", "1", "", "IN-FOLDER")},
                                            {"first.isdoc", Invoice("5.3", "1", "", "FIRST")},
                                            {"second.isdoc", Invoice("5.3", "1", "", "SECOND")}}));
  EXPECT_EQ(document->DocumentFileName(), "first.isdoc");
  EXPECT_EQ(NodeText(document->XMLDocument()->documentNode(), "/isd:Invoice/isd:ID"), "FIRST");
  // Count covers every entry, including the nested one and the unused one, giving 3.
  EXPECT_EQ(document->Archive().Count(), 3);
}

// An empty argument yields filename="", which is the "no name" case.
std::string Manifest(const std::string& mainDocument) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<manifest xmlns=\"http://isdoc.cz/namespace/2013/manifest\">\n"
         "  <maindocument filename=\"" +
         mainDocument + "\"/>\n</manifest>\n";
}

// An ISDOC 6 archive names its invoice in manifest.xml; a manifest that names nothing usable
// is a finding, and the first root-level invoice is read as without a manifest.
TEST_F(DocumentTest, ArchiveManifestNamesTheInvoice) {
  // FIRST is the fallback whenever the manifest is missing or unusable. IN-FOLDER is never read,
  // and notes.txt is a root-level entry that is not an invoice.
  const test::ZipItems invoices = {{"first.isdoc", Invoice("5.3", "1", "", "FIRST")},
                                   {"sub/main.isdoc", Invoice("5.3", "1", "", "IN-FOLDER")},
                                   {"main.isdoc", Invoice("5.3", "1", "", "MAIN")},
                                   {"notes.txt", "text"}};
  struct Case {
    const char* what;
    std::string manifest;  // empty: no manifest.xml
    const char* id;
    const char* finding;  // a piece of the finding, or none
  } cases[] = {
      {"named root-level invoice", Manifest("main.isdoc"), "MAIN", nullptr},
      {"named in other case", Manifest("MAIN.ISDOC"), "MAIN", nullptr},
      {"no manifest", "", "FIRST", nullptr},
      {"missing entry", Manifest("gone.isdoc"), "FIRST", "'gone.isdoc', který archiv neobsahuje"},
      {"inside a folder", Manifest("sub/main.isdoc"), "FIRST", "'sub/main.isdoc' mimo kořen"},
      {"parent step", Manifest("../main.isdoc"), "FIRST", "'../main.isdoc' mimo kořen"},
      {"backslash path", Manifest("sub\\main.isdoc"), "FIRST", "mimo kořen"},
      {"absolute path", Manifest("/main.isdoc"), "FIRST", "mimo kořen"},
      {"drive", Manifest("C:main.isdoc"), "FIRST", "mimo kořen"},
      {"not an invoice", Manifest("notes.txt"), "FIRST", "'notes.txt', který není dokladem ISDOC"},
      {"no name", Manifest(""), "FIRST", "neuvádí hlavní doklad"},
      // A manifest.xml that is no ISDOC manifest says nothing about the invoice.
      {"no XML", "<manifest", "FIRST", nullptr},
      {"other vocabulary", "<manifest><maindocument filename='main.isdoc'/></manifest>", "FIRST",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Messages pile up across opens, so each case starts from an empty list.
    context->messages->Clear();
    test::ZipItems items = invoices;
    // The manifest, when present, goes in front of the invoices, and their order stays the same,
    // so FIRST remains the fallback.
    if (!c.manifest.empty()) items.insert(items.begin(), {"manifest.xml", c.manifest});
    auto document = Open(Archive("m.isdocx", items));
    EXPECT_EQ(document->ID(), c.id);
    if (c.finding) {
      ASSERT_EQ(context->messages->Count(), 1);
      EXPECT_NE(context->messages->GetText(0).find(c.finding), std::string::npos)
          << context->messages->GetText(0);
      // The finding is attached to the archive path, not to any entry in it.
      EXPECT_EQ(context->messages->Item(0).Document, docs.File("m.isdocx"));
    } else {
      EXPECT_EQ(context->messages->Count(), 0);
    }
  }
  // A manifest whose named invoice is missing, in an archive without any other: no tree.
  context->messages->Clear();
  // When the named entry is missing and there is no other invoice, the load still returns a
  // document. It has one finding and no tree.
  auto none = Open(Archive("n.isdocx", {{"manifest.xml", Manifest("gone.isdoc")}}));
  EXPECT_FALSE(none->HasTree());
  EXPECT_EQ(context->messages->Count(), 1);
}

// An ISDOC manifest the manifest schema rejects is a finding naming the schema's complaint, and
// the first root-level invoice is read; the published manifest schemas, where present, judge
// every schema case alike.
TEST_F(DocumentTest, ArchiveManifestIsCheckedAgainstItsSchema) {
  // The manifest namespace as an attribute string, reused by the lambda and by the hand-built
  // cases.
  const std::string ns = "xmlns='http://isdoc.cz/namespace/2013/manifest'";
  const auto manifest = [&](const std::string& content) {
    return "<manifest " + ns + ">" + content + "</manifest>";
  };
  const std::string mainDocument = "<maindocument filename='main.isdoc'/>";
  const std::string schemaFault = "neodpovídá schématu manifestu ISDOC";
  // A finding tells what the loader reports. rejected tells what the manifest schema alone would
  // decide, and only the loop over the published schemas reads it.
  struct Case {
    const char* what;
    std::string manifest;
    const char* id;
    std::string finding;  // a piece of the finding; empty for none
    bool rejected;        // by the schema
  } cases[] = {
      {"valid", Manifest("main.isdoc"), "MAIN", "", false},
      {"foreign attributes",
       "<manifest " + ns +
           " xmlns:x='urn:x' x:a='1'><maindocument filename='main.isdoc' x:b='2'/>"
           "</manifest>",
       "MAIN", "", false},
      {"any other attribute", manifest("<maindocument filename='main.isdoc' size='1'/>"), "MAIN",
       "", false},
      {"unknown element", manifest(mainDocument + "<signer/>"), "FIRST",
       "signer': This element is not expected", true},
      {"main document wrapped", manifest("<files>" + mainDocument + "</files>"), "FIRST",
       schemaFault, true},
      {"no main document", manifest(""), "FIRST", "maindocument", true},
      {"two main documents", manifest(mainDocument + "<maindocument filename='first.isdoc'/>"),
       "FIRST", schemaFault, true},
      {"text in the main document",
       manifest("<maindocument filename='main.isdoc'>main.isdoc</maindocument>"), "FIRST",
       schemaFault, true},
      {"other root in the namespace", "<maindocument " + ns + " filename='main.isdoc'/>", "FIRST",
       schemaFault, true},
      {"a DTD",
       "<!DOCTYPE manifest [<!ENTITY n 'main.isdoc'>]>\n" +
           manifest("<maindocument filename='&n;'/>"),
       "FIRST", "deklaraci DTD", false},
      {"too large", Manifest("main.isdoc") + "<!--" + std::string(70 * 1024, ' ') + "-->", "FIRST",
       "je větší než 64 kB", false},
      // No ISDOC manifest: not judged at all.
      {"other namespace", "<manifest xmlns='urn:other'><signer/></manifest>", "FIRST", "", false},
  };
  // FIRST comes first among the invoices, so any rejected manifest falls back to it.
  const test::ZipItems invoices = {{"first.isdoc", Invoice("5.3", "1", "", "FIRST")},
                                   {"main.isdoc", Invoice("5.3", "1", "", "MAIN")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    context->messages->Clear();
    test::ZipItems items = invoices;
    // Unlike the previous test, every case here has a manifest.xml.
    items.insert(items.begin(), {"manifest.xml", c.manifest});
    auto document = Open(Archive("s.isdocx", items));
    EXPECT_EQ(document->ID(), c.id);
    // With no expected finding, the named invoice or the fallback must load without any message.
    if (c.finding.empty()) {
      EXPECT_EQ(context->messages->Count(), 0);
      continue;
    }
    ASSERT_EQ(context->messages->Count(), 1);
    EXPECT_NE(context->messages->GetText(0).find(c.finding), std::string::npos)
        << context->messages->GetText(0);
    EXPECT_EQ(context->messages->Item(0).Document, docs.File("s.isdocx"));
  }

  // The finding is translated like the other manifest findings.
  UseLanguage("en");
  context->messages->Clear();
  // An empty manifest lacks maindocument, so the schema rejects it and the finding must come out
  // in English.
  Open(Archive("e.isdocx", {{"manifest.xml", manifest("")}, invoices[0]}));
  ASSERT_EQ(context->messages->Count(), 1);
  // rfind with position 0 is a prefix check.
  EXPECT_EQ(context->messages->GetText(0).rfind("The manifest.xml does not conform", 0), 0u)
      << context->messages->GetText(0);
  UseLanguage("cs");

  const std::string shared = test::SharedDataDir();
  // Without the shared data everything above has already run; only the comparison with the
  // published schemas is skipped.
  if (shared.empty()) GTEST_SKIP() << "the published manifest schemas are not available";
  // Each published version gets its own cache holding only that version's manifest schema.
  for (const char* version : {"6.0", "6.0.1", "6.0.2"}) {
    xml::SchemaCache published;
    published.add("http://isdoc.cz/namespace/2013/manifest",
                  shared + "/xsd/" + version + "/isdoc-manifest-" + version + ".xsd");
    for (const Case& c : cases) {
      DOMDocument dom = xml::Document::create();
      // Cases that do not parse, that carry a DTD or that use another root namespace are skipped,
      // since the loader never judges them by schema. The "too large" case parses, so it is
      // checked and must be accepted.
      if (!dom->loadXML(c.manifest) || dom->raw()->intSubset ||
          dom->documentElement().namespaceURI() != "http://isdoc.cz/namespace/2013/manifest")
        continue;
      SCOPED_TRACE(std::string(version) + ": " + c.what);
      // The published schema must agree with the rejected column case by case: validate returns
      // true exactly when rejected is false.
      EXPECT_EQ(dom->validate(published), !c.rejected) << dom->parseError().reason;
    }
  }
}

TEST_F(DocumentTest, ArchiveWithoutRootLevelInvoiceHasNoTree) {
  // The expected text is translated, so the check holds in whatever language is active.
  const std::string noInvoice = Translate("Archiv neobsahuje doklad ve formátu ISDOC");
  // The three archives hold: an invoice only in a folder; a non-invoice extension plus names with
  // parent steps or an absolute path; nothing at all.
  const test::ZipItems cases[] = {
      {{"sub/faktura.isdoc", Invoice("5.3")}},
      {{"faktura.isdoc.pdf", "x"},
       {"..\\..\\x.isdoc", Invoice("5.3")},
       {"/etc/passwd.isdoc", Invoice("5.3")}},
      {},
  };
  for (const auto& items : cases) {
    // Opening does not throw; only asking for the tree or the version does.
    auto document = Open(Archive("none.isdocx", items));
    EXPECT_FALSE(document->HasTree());
    EXPECT_FALSE(document->IsPlainFile());
    try {
      document->XMLDocument();
      ADD_FAILURE() << "no exception";
    } catch (const EISDocument& e) {
      EXPECT_EQ(e.what(), noInvoice);
    }
    EXPECT_THROW(document->Version(), EISDocument);
    // GetXML answers with an empty string instead of raising.
    EXPECT_EQ(document->GetXML(), "");
  }
  EXPECT_EQ(context->messages->Count(), 0);
  // No temporary copy is even named when no invoice was found.
  EXPECT_TRUE(context->tempNames.empty());
}

TEST_F(DocumentTest, MissingFileIsReported) {
  const std::string path = docs.File("nic.isdoc");
  try {
    Open(path);
    ADD_FAILURE() << "no exception";
  } catch (const EISDocument& e) {
    // The missing path is reported both as the exception text and as a message of kind 0 attached
    // to that path.
    EXPECT_EQ(e.what(), FormatText(Translate("Soubor '%s' neexistuje"), {path}));
  }
  ASSERT_EQ(context->messages->Count(), 1);
  EXPECT_EQ(context->messages->Item(0).Document, path);
  EXPECT_EQ(context->messages->GetKind(0), 0);
  // An empty path raises the same exception type.
  EXPECT_THROW(Open(""), EISDocument);
}

TEST_F(DocumentTest, MissingVersionIsAFinding) {
  const std::string path = Plain("a.isdoc", Invoice("-"));
  const std::string text = OpenFailing(path);
  // The finding is assembled from translated pieces joined by CRLF, with the path in single
  // quotes, and ends in the version complaint.
  EXPECT_EQ(text, Translate("Při kontrole formální správnosti dokumentu") + " '" + path + "' " +
                      Translate("byla zjištěna chyba.") + "\r\n" +
                      Translate("Zpracování dokumentu nebude provedeno.") + "\r\n" +
                      Translate("Text chyby: ") + "\r\n" +
                      Translate("Nepodařilo se zjistit verzi ISDOC dokumentu."));
  EXPECT_EQ(context->messages->Item(0).Document, path);
  // After a version failure the temporary copy is kept, unlike after a schema or rule failure.
  EXPECT_EQ(context->ExistingTempFiles().size(), 1u) << "the copy stays until the program closes";

  context->messages->Clear();
  // With raiseErrors the same text arrives as EISDocument instead of EAbort.
  context->raiseErrors = true;
  try {
    Open(path);
    ADD_FAILURE() << "no exception";
  } catch (const EISDocument& e) {
    EXPECT_EQ(e.what(), text);
  }
  // errorPreviews is still 1 from the first open, so the raising path shows no preview of its own.
  EXPECT_EQ(context->errorPreviews, 1);
}

TEST_F(DocumentTest, NewerVersionGoesToTheCallback) {
  // The versions are compared as numbers: "10" counts as newer than 6.0.2, although as a string it
  // would sort before "5.3".
  for (const char* version : {"6.0.3", "6.1", "7.0", "10"}) {
    SCOPED_TRACE(version);
    const std::string path = Archive("new.isdocx", {{"nova.isdoc", Invoice(version)}});
    std::vector<std::string> calls;
    // The callback receives the document, its version and the entry name; throwing EAbort from it
    // ends the load.
    auto callback = [&](const IISDocumentPtr& document, const std::string& v,
                        const std::string& name) {
      calls.push_back(v + "|" + name + "|" + document->FileName());
      throw EAbort();
    };
    EXPECT_THROW(Open(path, callback), EAbort);
    EXPECT_EQ(calls, std::vector<std::string>{std::string(version) + "|nova.isdoc|" + path});
    EXPECT_THROW(Open(path), EAbort) << "without a callback the load ends silently";
  }
  EXPECT_EQ(context->messages->Count(), 0);
  EXPECT_EQ(context->errorPreviews, 0);
  // Versions that have a schema file load without reaching the newer-version path.
  for (const char* version : {"5.3", "5.2.3", "5.1"}) {
    EXPECT_NO_THROW(Open(Plain("ok.isdoc", Invoice(version)))) << version;
  }
}

TEST_F(DocumentTest, SchemaFailureNamesItsLine) {
  const std::string path = Plain("bad.isdoc", Invoice("5.3", "abc"));
  const std::string text = OpenFailing(path);
  // Kind 4 marks a schema failure; rule failures use kind 0.
  EXPECT_EQ(context->messages->GetKind(0), 4);
  EXPECT_NE(text.find("\r\nChyba na radku cislo 4\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 'bad.isdoc' "), std::string::npos) << text;
  // The finding ends with the offending source line, in which < and > have become { and }.
  EXPECT_TRUE(text.ends_with("{Amount}abc{/Amount}"))
      << "the source line, brackets replaced: " << text;
  EXPECT_EQ(context->messages->Item(0).Document, path);
  EXPECT_EQ(context->messages->Item(0).DocumentVersion, "5.3");
  // After a failed schema check the temporary copy is removed, unlike after a version failure.
  EXPECT_TRUE(context->ExistingTempFiles().empty()) << "the copy goes after a failed validation";

  // Validate can check any path; the document it is called on only hosts the call.
  int line = 0;
  std::string errorText;
  auto document = Open(Plain("good.isdoc", Invoice("5.3")));
  EXPECT_FALSE(document->Validate(path, line, errorText));
  EXPECT_EQ(line, 4);
  // The raw error text starts with the line notice, without the wrapper text of the finding.
  EXPECT_EQ(errorText.rfind("Chyba na radku cislo 4\r\n", 0), 0u) << errorText;
}

TEST_F(DocumentTest, RuleFailureGivesTheRenderedReport) {
  const std::string text = OpenFailing(Plain("neg.isdoc", Invoice("5.3", "-5")));
  // Kind 0 here, against 4 for a schema failure, tells the two stages apart.
  EXPECT_EQ(context->messages->GetKind(0), 0);
  // The finding carries the rendered report with braces, while Validate's own errorText keeps the
  // original angle brackets.
  EXPECT_TRUE(text.ends_with("\r\ncs 5.3: {Amount} 100% záporná\r\n")) << text;
  EXPECT_TRUE(context->ExistingTempFiles().empty());

  // line starts at 7 to show that a rule failure never writes it.
  int line = 7;
  std::string errorText;
  auto document = Open(Plain("good.isdoc", Invoice("5.3")));
  EXPECT_FALSE(document->Validate(docs.File("neg.isdoc"), line, errorText));
  EXPECT_EQ(line, 7) << "a rule failure leaves the line alone";
  EXPECT_EQ(errorText, "cs 5.3: <Amount> 100% záporná\r\n");
}

TEST_F(DocumentTest, NameOfANestedDocumentNamesTheFinding) {
  // The given name replaces the temporary-looking file name ~IS99 in the finding's quoted path.
  EXPECT_THROW(Open(Plain("~IS99", Invoice("5.3", "-1")), nullptr, "vnorena.isdoc"), EAbort);
  EXPECT_NE(context->messages->GetText(0).find(" 'vnorena.isdoc' "), std::string::npos);
}

TEST_F(DocumentTest, IgnoreRuleFailuresSwitchStillReports) {
  // The switch is still recognised with "x" in front of it, so the mode string is searched, not
  // compared whole.
  context->testMode = std::string("x") + CFXTestMode::IgnoreRuleFailures;
  auto document = Open(Plain("neg.isdoc", Invoice("5.3", "-5")));
  // The document keeps its tree and no preview is shown; the rule finding is only recorded.
  EXPECT_TRUE(document->HasTree());
  EXPECT_EQ(context->errorPreviews, 0);
  ASSERT_EQ(context->messages->Count(), 1);
  EXPECT_NE(context->messages->GetText(0).find("cs 5.3: {Amount}"), std::string::npos);
  EXPECT_TRUE(context->ExistingTempFiles().empty());
  // The switch does not cover schema failures.
  EXPECT_THROW(Open(Plain("bad.isdoc", Invoice("5.3", "abc"))), EAbort);
}

TEST_F(DocumentTest, NewestSchemaSwitchChecksAgainstTheNewestSchema) {
  const std::string path = Plain("note.isdoc", Invoice("5.2", "1", "<Note>x</Note>\n"));
  // Under the 5.2 schema the Note element right after Amount is rejected.
  EXPECT_THROW(Open(path), EAbort) << "5.2 knows no Note";
  context->messages->Clear();
  context->testMode = CFXTestMode::NewestSchema;
  // With the switch the check uses a newer schema that allows Note, and no message is left.
  EXPECT_NO_THROW(Open(path));
  EXPECT_EQ(context->messages->Count(), 0);
}

// With the generated schemas: the switch takes the newest schema of the document's own
// generation, since an ISDOC 5 invoice can never pass an ISDOC 6 schema (other namespace).
TEST(GeneratedTemplates, NewestSchemaSwitchStaysWithinTheGeneration) {
  TempDir dir;
  auto context = TestContext::Create();
  // With raiseErrors a failed check arrives as EISDocument instead of EAbort.
  context->raiseErrors = true;
  context->testMode = CFXTestMode::NewestSchema;
  test::InvoiceSpec spec;
  spec.version = "5.3";
  test::WriteFile(dir.File("five.isdoc"), test::BuildInvoice(spec));
  // A 5.3 invoice still passes under the switch.
  EXPECT_NO_THROW(TISDocument::Create(dir.File("five.isdoc"), context));
  // 6.0 lets VATApplicable out, 6.0.2 does not.
  spec.version = "6.0";
  std::string six = test::BuildInvoice(spec);
  const std::string header = "<VATApplicable>true</VATApplicable>\n";
  // The header line is removed once. The invoice then suits the 6.0 schema but not the newest 6.0
  // schema, so only the switch makes Create raise.
  six.erase(six.find(header), header.size());
  test::WriteFile(dir.File("six.isdoc"), six);
  EXPECT_THROW(TISDocument::Create(dir.File("six.isdoc"), context), EISDocument);
  // Both the switch and the messages are cleared before the same file is checked against its own
  // version.
  context->testMode.clear();
  context->messages->Clear();
  EXPECT_NO_THROW(TISDocument::Create(dir.File("six.isdoc"), context));
}

// A 5.3 invoice of many lines, and a document object (made from a small one) to validate it.
struct LargeInvoice {
  // The document object comes from a two-line invoice, so constructing it never reads the large
  // file. The large text is only written to path, for Validate to read later.
  explicit LargeInvoice(int lines) {
    test::InvoiceSpec spec;
    spec.version = "5.3";
    spec.lines = 2;
    test::WriteFile(dir.File("small.isdoc"), test::BuildInvoice(spec));
    document = TISDocument::Create(dir.File("small.isdoc"), context);
    spec.lines = lines;
    text = test::BuildInvoice(spec);
    path = dir.File("large.isdoc");
    test::WriteFile(path, text);
  }
  TempDir dir;
  // dir is declared before the other members, so it exists when the constructor writes into it.
  std::shared_ptr<TestContext> context = TestContext::Create();
  std::shared_ptr<TISDocument> document;
  std::string text, path;
};

// Validating a large invoice again reuses the memory the last one freed. When the freed tree
// went back to the system, the next document faulted every page in again, zeroed: a cost that
// grew faster than the document. Counted in page faults, which the machine's load does not move.
TEST(GeneratedTemplates, ValidatingAgainReusesTheMemoryOfTheLastDocument) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
#endif
  const LargeInvoice large(3000);
  const std::string& path = large.path;
  const auto& document = large.document;
  // Minor page faults of the whole process, read before and after the measured call.
  const auto faults = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  };
  int line = 0;
  std::string errorText;
  // The first call is not measured; it leaves freed memory behind for the second call to reuse.
  ASSERT_TRUE(document->Validate(path, line, errorText)) << errorText;
  const long before = faults();
  ASSERT_TRUE(document->Validate(path, line, errorText)) << errorText;
  const long faulted = faults() - before;
  // The tree alone takes several times the text; the text's own page count is a generous bound.
  const long textPages = static_cast<long>(large.text.size() / 4096);
  EXPECT_LT(faulted, textPages) << faulted << " page faults; the text has " << textPages
                                << " pages";
}

// Bytes libxml2 and libxslt allocate while a step runs.
size_t XmlBytesAllocated(const std::function<void()>& step) {
  // The hooks are captureless lambdas turned into function pointers, so the saved originals and
  // the counter must live in statics.
  static xmlMallocFunc s_malloc;
  static xmlReallocFunc s_realloc;
  static xmlStrdupFunc s_strdup;
  static size_t s_bytes;
  // Frees are passed through uncounted, so the result is the total allocated, not the peak in use.
  // Each realloc counts the whole new size, not just the growth.
  xmlFreeFunc freeFunc;
  // The current functions are fetched both to delegate to and to put back afterwards.
  xmlMemGet(&freeFunc, &s_malloc, &s_realloc, &s_strdup);
  s_bytes = 0;
  xmlMemSetup(
      freeFunc,
      [](size_t size) {
        s_bytes += size;
        return s_malloc(size);
      },
      [](void* block, size_t size) {
        s_bytes += size;
        return s_realloc(block, size);
      },
      [](const char* text) {
        s_bytes += std::strlen(text) + 1;
        return s_strdup(text);
      });
  step();
  // The original functions are restored, so later code allocates without counting.
  xmlMemSetup(freeFunc, s_malloc, s_realloc, s_strdup);
  return s_bytes;
}

// Validate builds one tree and checks it in both stages: it allocates what a load, the schema
// stage and the rules stage allocate, not another tree to read the version from.
TEST(GeneratedTemplates, ValidateParsesTheDocumentOnce) {
  const LargeInvoice large(1000);
  const std::string& path = large.path;
  const auto& document = large.document;
  int line = 0;
  std::string errorText;
  // This unmeasured first call keeps one-time work out of the measurement below.
  ASSERT_TRUE(document->Validate(path, line, errorText)) << errorText;

  // The cost of exactly one parse of the file.
  const size_t load = XmlBytesAllocated([&] { xml::Document::create()->load(path); });
  DOMDocument dom = xml::Document::create();
  ASSERT_TRUE(dom->load(path));
  xml::SchemaCache schemas;
  // The 5.3 schema from the template folder, the same version Validate picks for this invoice.
  schemas.add(kNsIsdoc, PathJoin(TemplatesDir(), "isdoc-invoice-5.3-dsig.xsd"));
  const size_t schema = XmlBytesAllocated([&] { EXPECT_TRUE(dom->validate(schemas)); });
  // The rules stage runs on the tree that is already built, so no parse is counted here.
  const size_t rules =
      XmlBytesAllocated([&] { EXPECT_TRUE(document->CheckRules(dom, "5.3", errorText)); });
  const size_t validate =
      XmlBytesAllocated([&] { EXPECT_TRUE(document->Validate(path, line, errorText)); });
  ASSERT_GT(load, 0u) << "libxml2 allocates nothing through its hooks";
  // The budget is the three stages plus a quarter of a load as slack. With load 4 MB, schema 1 MB
  // and rules 2 MB the limit is 8 MB, and a second parse would push the total to 11 MB.
  EXPECT_LT(validate, load + schema + rules + load / 4)
      << "load " << load << ", schema " << schema << ", rules " << rules;
}

TEST_F(DocumentTest, SchemaAndRulesFollowTheVersionAndLanguage) {
  struct Case {
    const char* version;
    const char* language;
    const char* rules;
  } cases[] = {{"5.3", "cs", "cs 5.3"}, {"5.2", "cs", "cs 5.2"}, {"5.2.3", "cs", "cs 5.2"},
               {"5.1", "cs", "cs 5.0"}, {"5.3", "en", "en 5.3"}, {"5.2", "sk", "sk 5.2"}};
  auto document = Open(Plain("good.isdoc", Invoice("5.3")));
  for (const Case& c : cases) {
    // The rule file is chosen on each call, so switching the language between calls changes which
    // file runs.
    UseLanguage(c.language);
    // The amount -1 passes the schema but fails the rules, so errorText is the rendered report
    // starting with the label.
    const std::string path = Plain("v.isdoc", Invoice(c.version, "-1"));
    int line = 0;
    std::string errorText;
    EXPECT_FALSE(document->Validate(path, line, errorText));
    EXPECT_EQ(errorText.rfind(std::string(c.rules) + ":", 0), 0u) << c.version << " " << errorText;
  }
}

TEST_F(DocumentTest, MissingStageFilesFail) {
  // No schema for the version: raised before anything is shown.
  for (const char* version : {"4.0", "-"}) {
    const std::string path = Plain("old.isdoc", Invoice(version));
    auto document = Open(Plain("good.isdoc", Invoice("5.3")));
    int line = 0;
    std::string errorText;
    // For "-" the version is empty, so the expected missing file is "isdoc-invoice--dsig.xsd".
    const std::string schema =
        std::string("isdoc-invoice-") + (version[0] == '-' ? "" : version) + "-dsig.xsd";
    try {
      document->Validate(path, line, errorText);
      ADD_FAILURE() << "no exception";
    } catch (const EISDocument& e) {
      EXPECT_EQ(e.what(),
                FormatText(Translate("Soubor '%s' neexistuje"), {templates.File(schema)}));
    }
  }
  // A missing schema is raised without any message box.
  EXPECT_TRUE(boxes.empty());

  // Missing rule or rendering files are shown in a message box first, then raised.
  for (const char* file :
       {"isdoc-invoice-5.3-check-schematron_cs.xsl", "isdoc-invoice-result-schematron-svrl.xsl"}) {
    SCOPED_TRACE(file);
    // The file is saved and written back at the end of the iteration, so the next iteration finds
    // it again.
    const std::string saved = test::ReadFile(templates.File(file));
    std::remove(templates.File(file).c_str());
    boxes.clear();
    const std::string expected =
        FormatText(Translate("Soubor '%s' neexistuje"), {templates.File(file)});
    try {
      Open(Plain("a.isdoc", Invoice("5.3")));
      ADD_FAILURE() << "no exception";
    } catch (const EISDocument& e) {
      EXPECT_EQ(e.what(), expected);
    }
    // The box shows the same text that the exception carries.
    EXPECT_EQ(boxes, std::vector<std::string>{expected});
    EXPECT_TRUE(context->ExistingTempFiles().empty());
    test::WriteFile(templates.File(file), saved);
  }
  // Neither missing file adds an entry to the message list.
  EXPECT_EQ(context->messages->Count(), 0) << "validation itself writes no message";
}

TEST_F(DocumentTest, BrokenStylesheetIsShownAndRaised) {
  // A truncated stylesheet raises EXmlService rather than EISDocument, after showing one box.
  test::WriteFile(templates.File("isdoc-invoice-5.3-check-schematron_cs.xsl"), "<xsl:stylesheet");
  EXPECT_THROW(Open(Plain("a.isdoc", Invoice("5.3"))), EXmlService);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(context->ExistingTempFiles().empty());
}

TEST_F(DocumentTest, FailedRuleTransformationCountsAsFailure) {
  // The ID STOP makes the rule transformation terminate, which counts as a failure.
  const std::string text = OpenFailing(Plain("stop.isdoc", Invoice("5.3", "1", "", "STOP")));
  // The finding ends right after its heading, because the error text is empty.
  EXPECT_TRUE(text.ends_with(Translate("Text chyby: ") + "\r\n")) << "empty error text: " << text;
}

TEST_F(DocumentTest, ChangedStageFilesAreUsedInTheNextValidation) {
  const std::string path = Plain("a.isdoc", Invoice("5.3", "-1"));
  EXPECT_THROW(Open(path), EAbort);
  // Reading the same stage files twice gives an identical finding.
  EXPECT_THROW(Open(path), EAbort) << "a second run gives the same result";
  EXPECT_EQ(context->messages->GetText(0), context->messages->GetText(1));
  // Rules that accept everything, and a schema that rejects the amount.
  test::WriteFile(
      templates.File("isdoc-invoice-5.3-check-schematron_cs.xsl"),
      R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
      R"(<xsl:template match="/"><r xmlns="http://purl.oclc.org/dsdl/svrl"/></xsl:template></xsl:stylesheet>)");
  EXPECT_NO_THROW(Open(path));
  std::string schema = Schema(true);
  // 10 is the length of "xs:decimal". A positive integer rejects -1, so the failure moves to the
  // schema stage with kind 4.
  schema.replace(schema.find("xs:decimal"), 10, "xs:positiveInteger");
  test::WriteFile(templates.File("isdoc-invoice-5.3-dsig.xsd"), schema);
  context->messages->Clear();
  // Both counters are reset, because OpenFailing expects exactly one message and one preview.
  context->errorPreviews = 0;
  OpenFailing(path);
  EXPECT_EQ(context->messages->GetKind(0), 4);
}

TEST_F(DocumentTest, FailedValidationLandsInTheErrorLog) {
  OpenFailing(Plain("bad.isdoc", Invoice("5.3", "abc")));
  // What the error preview asks of the list.
  const std::string report = context->messages->GetLastLogXML();
  const std::string log = test::ReadFile(docs.File("ISDOCLog.xml"));
  // The log file holds exactly the list's last log XML.
  EXPECT_EQ(log, report);
  EXPECT_NE(log.find("<Text>Chyba na radku cislo 4</Text>"), std::string::npos) << log;
  EXPECT_NE(log.find("<DocumentVersion>5.3</DocumentVersion>"), std::string::npos);
}

TEST_F(DocumentTest, SavesTheInvoiceBytes) {
  const std::string xml = Invoice("5.3");
  // Three trailing NULs follow the entry; all three save paths must write the invoice without
  // them.
  auto document = Open(Archive("a.isdocx", {{"a.isdoc", xml + std::string(3, '\0')}}));
  const std::string target = docs.File("copy.isdoc");
  test::WriteFile(target, std::string(5000, 'z'));
  // The 5000-byte target ends up holding exactly the shorter invoice, so the overwrite leaves none
  // of the old content behind.
  document->SaveToFile(target, true);
  EXPECT_EQ(test::ReadFile(target), xml);
  document->SaveToFile(docs.File("new.isdoc"), false);
  EXPECT_EQ(test::ReadFile(docs.File("new.isdoc")), xml);
  std::ostringstream stream;
  document->SaveToStream(stream);
  EXPECT_EQ(stream.str(), xml);
  document->SetName("n");
  EXPECT_EQ(document->GetName(), "n");
  EXPECT_TRUE(document->AlwaysTrue());
  EXPECT_EQ(document->GetContext(), context);
}

TEST_F(DocumentTest, TransformModes) {
  const std::string source = "<a>x</a>";
  const std::string sheet =
      R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)"
      R"(<xsl:output method="text"/><xsl:template match="/">[<xsl:value-of select="a"/>]</xsl:template></xsl:stylesheet>)";
  test::WriteFile(docs.File("s.xml"), source);
  test::WriteFile(docs.File("t.xsl"), sheet);
  std::string result;
  // Mode 0 reads both the source and the stylesheet from files.
  EXPECT_TRUE(TISDocument::Transform(0, docs.File("s.xml"), docs.File("t.xsl"), result));
  EXPECT_EQ(result, "[x]");
  // Mode 1 takes the source as text and the stylesheet from a file.
  EXPECT_TRUE(TISDocument::Transform(1, source, docs.File("t.xsl"), result));
  EXPECT_EQ(result, "[x]");
  // Mode 2 takes the source from a file and the stylesheet as text.
  EXPECT_TRUE(TISDocument::Transform(2, docs.File("s.xml"), sheet, result));
  EXPECT_EQ(result, "[x]");
  // Mode 3 takes both as text.
  EXPECT_TRUE(TISDocument::Transform(3, source, sheet, result));
  EXPECT_EQ(result, "[x]");
  // A failed transform returns false and leaves result empty.
  EXPECT_FALSE(TISDocument::Transform(3, "not xml", sheet, result));
  EXPECT_EQ(result, "");
}

TEST_F(DocumentTest, BadInputEndsInAClearMessage) {
  std::string archive;
  {
    // A real archive whose bytes can be cut short or damaged below.
    test::WriteZip(docs.File("full.zip"),
                   {{"a.isdoc", Invoice("5.3")}, {"b.pdf", std::string(20000, 'b')}});
    archive = test::ReadFile(docs.File("full.zip"));
  }
  // Documents that are no XML, or not even there in full, end in a finding.
  for (const std::string& content :
       {std::string(), std::string(100, '\0'), std::string("hello"),
        std::string("\x89PNG\r\n\x1a\n\0\0", 10), Invoice("5.3").substr(0, 60)}) {
    context->messages->Clear();
    context->errorPreviews = 0;
    const std::string text = OpenFailing(Plain("junk.isdoc", content));
    EXPECT_NE(text.find(Translate("Nepodařilo se zjistit verzi ISDOC dokumentu.")),
              std::string::npos);
  }
  // Archives that cannot be read.
  for (const std::string& content : {std::string("hello"), archive.substr(0, archive.size() / 2),
                                     archive.substr(0, archive.size() - 5), std::string()}) {
    // Each unreadable archive raises an exception whose text names broken.isdocx.
    try {
      Open(Plain("broken.isdocx", content));
      ADD_FAILURE() << "no exception";
    } catch (const EISDocument& e) {
      EXPECT_NE(std::string(e.what()).find("broken.isdocx"), std::string::npos) << e.what();
    }
  }
  // A damaged invoice entry.
  std::string damaged = archive;
  // Flips a run of bytes near the start of the archive copy; opening it must raise EISDocument.
  for (size_t i = 45; i < 60; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x33);
  EXPECT_THROW(Open(Plain("damaged.isdocx", damaged)), EISDocument);

  // Thousands of entries and absurd names around a good invoice; nothing is written outside
  // the temporary folder.
  test::ZipItems items;
  // The 4000 entries sit in a folder and are never picked. The only root-level invoice with real
  // content has a name that is not valid UTF-8.
  for (int i = 0; i < 4000; ++i) items.emplace_back("p/" + std::to_string(i) + ".isdoc", "x");
  items.emplace_back("..\\..\\evil.isdoc", "x");
  items.emplace_back("/etc/passwd", "x");
  items.emplace_back(std::string(10000, 'l') + ".pdf", "x");
  items.emplace_back("fa\xff\xfe.isdoc", Invoice("5.3"));
  const std::string many = Archive("many.isdocx", items);
  // Snapshot of the document folder, to show that opening extracts nothing into it.
  const auto before = docs.List();
  auto document = Open(many);
  EXPECT_TRUE(document->HasTree());
  EXPECT_FALSE(document->DocumentFileName().empty());
  EXPECT_EQ(docs.List(), before);
  // The temporary folder holds only the copies that are kept until the program ends.
  EXPECT_EQ(temps.List().size(), context->ExistingTempFiles().size())
      << "only the copies kept for the program's end";
}

}  // namespace
}  // namespace velnor

namespace velnor {
namespace {

// Published samples: 5.2 invoices pass the published 5.2 schema (installed under our file
// name).
TEST_F(DocumentTest, PublishedSamples) {
  const std::string shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "VELNOR_SHARED_DIR/isdoc-data is not available";
  for (const char* file : {"isdoc-invoice-5.2.xsd", "xmldsig-core-schema.xsd"}) {
    // The published 5.2 schema and the signature schema beside it are copied in.
    test::WriteFile(templates.File(file), test::ReadFile(shared + "/xsd/5.2/" + file));
  }
  // The published dsig schema replaces the fixture's 5.2 schema under the file name the loader
  // looks for.
  test::WriteFile(templates.File("isdoc-invoice-5.2-dsig.xsd"),
                  test::ReadFile(shared + "/xsd/5.2/isdoc-invoice-dsig-5.2.xsd"));
  for (const char* sample : {"czreg-5.2/invoice.isdoc", "lib-kraxnet-5x/basic_invoice-5.2.isdoc",
                             "lib-kraxnet-5x/extended_invoice-5.2.isdoc"}) {
    SCOPED_TRACE(sample);
    auto document = Open(shared + "/samples/" + sample);
    EXPECT_EQ(document->Version(), "5.2");
    // GetXML must return each sample's bytes unchanged.
    EXPECT_EQ(document->GetXML(), test::ReadFile(shared + "/samples/" + sample));
  }
  // On failure, the message shows the last finding text.
  EXPECT_EQ(context->messages->Count(), 0) << context->messages->GetLastText();
}

}  // namespace
}  // namespace velnor
