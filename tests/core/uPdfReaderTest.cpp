// ISDOC.PDF files made at test time from our own invoices: which embedded file is the
// invoice, what the PDF departs from, limits, damage, encryption, and the #ef= supplements.
#include "core/uPdfReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/uExceptions.h"
#include "core/uISDoc.h"
#include "invoice/iISDocInvoice.h"
#include "settings/uTranslate.h"
#include "support/InvoiceBuilder.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

using test::PdfFile;
using test::PdfSpec;
using test::TempDir;
using test::TestContext;

// Both the dsig schema and the Schematron rules for 6.0.2 must be present. Without them the
// fixture skips every test.
bool TemplatesReady() {
  const char* dir = std::getenv("VELNOR_TEMPLATES_DIR");
  return dir && std::filesystem::exists(std::string(dir) + "/isdoc-invoice-6.0.2-dsig.xsd") &&
         std::filesystem::exists(std::string(dir) + "/isdoc-invoice-6.0.2-check-schematron_cs.xsl");
}

// Every PDF here embeds this 6.0.2 invoice, whose ID the tests expect to be "FV-2011-0815".
std::string Invoice() {
  test::InvoiceSpec spec;
  spec.version = "6.0.2";
  return test::BuildInvoice(spec);
}

// The invoice declaring the given supplements (file name, SHA-1 digest).
std::string InvoiceWith(const std::vector<std::pair<std::string, std::string>>& supplements) {
  // The list goes in just before the last "</Invoice>", so it becomes the last child of the root.
  // Names and digests are pasted in as given.
  std::string list = "<SupplementsList>";
  for (const auto& [name, digest] : supplements)
    list += "<Supplement><Filename>" + name +
            "</Filename><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/>"
            "<DigestValue>" + digest + "</DigestValue></Supplement>";
  list += "</SupplementsList>";
  std::string xml = Invoice();
  xml.insert(xml.rfind("</Invoice>"), list);
  return xml;
}

// Every field other than the embedded files keeps its PdfSpec default.
PdfSpec SpecWith(std::vector<PdfFile> files) {
  PdfSpec spec;
  spec.files = std::move(files);
  return spec;
}

// Each Opened makes its own context, so its messages come from one open only.
struct Opened {
  std::shared_ptr<TestContext> context = TestContext::Create();
  std::shared_ptr<TISDocument> document;
  std::string error;  // the text of an EISDocument, "" when the document opened

  // Warnings and Findings split the context's messages by IsWarning, so together they hold every
  // message.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (int i = 0; i < context->messages->Count(); ++i)
      if (context->messages->IsWarning(i)) out.push_back(context->messages->GetText(i));
    return out;
  }
  std::vector<std::string> Findings() const {
    std::vector<std::string> out;
    for (int i = 0; i < context->messages->Count(); ++i)
      if (!context->messages->IsWarning(i)) out.push_back(context->messages->GetText(i));
    return out;
  }
};

// With raiseErrors set, a finding ends as an EISDocument, whose text is kept in error. Any other
// exception leaves the function and fails the test.
Opened Open(const std::string& path) {
  Opened result;
  result.context->raiseErrors = true;
  try {
    result.document = TISDocument::Create(path, result.context);
  } catch (const EISDocument& e) {
    result.error = e.what();
  }
  return result;
}

// Matching is by substring, so tests name a piece of the translated text rather than all of it.
bool Has(const std::vector<std::string>& texts, const std::string& piece) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(piece) != std::string::npos; });
}

class PdfDocumentTest : public ::testing::Test {
 protected:
  // The expected pieces are Czech, so the language must be "cs" before any message is made.
  void SetUp() override {
    UseLanguage("cs");
    if (!TemplatesReady()) GTEST_SKIP() << "schemas and rules are not built";
  }
  std::string Write(const std::string& name, const PdfSpec& spec) {
    const std::string path = dir_.File(name);
    test::WritePdf(path, spec);
    return path;
  }
  TempDir dir_;
};

// Every departure from the format is a warning of its own; none keeps the invoice from opening.
TEST_F(PdfDocumentTest, ConformanceWarningsNeverFailTheInvoice) {
  // An empty part or level writes no PDF/A identification. An empty relationship writes no
  // /AFRelationship. The name matters too: "faktura.isdoc.pdf" is expected to warn about
  // "-isdoc.pdf".
  struct Case {
    const char* name;
    const char* part;
    const char* level;
    const char* relationship;
    const char* f;
    const char* subtype;
    std::vector<std::string> warnings;  // pieces, one per expected warning
  } cases[] = {
      {"a-isdoc.pdf", "3", "A", "Alternative", "invoice.isdoc", "text/xml", {}},
      {"source-isdoc.pdf", "3", "A", "Source", "invoice.isdoc", "text/xml", {}},
      {"b-isdoc.pdf", "3", "B", "Source", "invoice.isdoc", "text/xml", {"úroveň shody B"}},
      {"pdfa2-isdoc.pdf", "2", "B", "Source", "invoice.isdoc", "text/xml", {"PDF/A-2"}},
      {"plain-isdoc.pdf", "", "", "Source", "invoice.isdoc", "text/xml", {"pdfaid:part"}},
      {"data-isdoc.pdf", "3", "A", "Data", "invoice.isdoc", "text/xml", {"/AFRelationship Data"}},
      {"norel-isdoc.pdf", "3", "A", "", "invoice.isdoc", "text/xml", {"nemá /AFRelationship"}},
      {"names-isdoc.pdf", "3", "A", "Source", "..\\input\\a.isdoc", "text/xml", {"/F '..\\input"}},
      {"type-isdoc.pdf", "3", "A", "Source", "invoice.isdoc", "application/xml",
       {"application/xml"}},
      {"faktura.isdoc.pdf", "3", "A", "Source", "invoice.isdoc", "text/xml", {"-isdoc.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfSpec spec = SpecWith({test::InvoiceFile(Invoice(), c.relationship)});
    spec.pdfaPart = c.part;
    spec.pdfaConformance = c.level;
    spec.files[0].f = c.f;
    spec.files[0].subtype = c.subtype;
    const Opened opened = Open(Write(c.name, spec));
    ASSERT_EQ(opened.error, "");
    ASSERT_TRUE(opened.document);
    EXPECT_EQ(opened.document->ID(), "FV-2011-0815");
    // Names in a PDF are names to show: the invoice is called by its /UF.
    EXPECT_EQ(opened.document->DocumentFileName(), "invoice.isdoc");
    EXPECT_FALSE(opened.document->IsPlainFile());
    // Each case may have only warnings, exactly as many as its expected pieces, so no departure
    // adds a second warning. A maximum kind of 0 shows that warnings do not count towards the
    // message level.
    EXPECT_TRUE(opened.Findings().empty());
    const auto warnings = opened.Warnings();
    EXPECT_EQ(warnings.size(), c.warnings.size()) << ::testing::PrintToString(warnings);
    for (const auto& piece : c.warnings) EXPECT_TRUE(Has(warnings, piece)) << piece;
    EXPECT_EQ(opened.context->messages->GetMaxKind(), 0);
  }
}

// /AF first, the name tree next, then the only .isdoc; nothing or several → a finding.
TEST_F(PdfDocumentTest, ChoosingTheInvoice) {
  const std::string xml = Invoice();
  std::string other = xml;
  // The ID "FV-2011-0815" is 12 characters long, so replace swaps the ID and nothing else.
  other.replace(other.find("FV-2011-0815"), 12, "FV-2011-9999");
  // inTreeOnly appears only in the name tree, and inAFOnly, with its key cleared, only in /AF. The
  // decoy is in the tree under "invoice.isdoc" but carries another ID. The af-first case therefore
  // shows that /AF wins over the tree. picture is a non-.isdoc Supplement, so it never counts as
  // the invoice.
  PdfFile inTreeOnly = test::InvoiceFile(xml);
  inTreeOnly.inAF = false;
  PdfFile inAFOnly = test::InvoiceFile(xml);
  inAFOnly.key.clear();
  PdfFile decoy = test::InvoiceFile(other);
  decoy.inAF = false;
  decoy.key = "invoice.isdoc";
  decoy.f = decoy.uf = "kopie.isdoc";
  PdfFile single = test::InvoiceFile(xml);
  single.key = single.f = single.uf = "FV-2011-0815.isdoc";
  PdfFile second = single;
  second.key = second.f = second.uf = "dobropis.isdoc";
  second.content = other;
  PdfFile picture;
  picture.key = picture.f = picture.uf = "logo.png";
  picture.subtype = "image/png";
  picture.content = "png";
  picture.relationship = "Supplement";

  struct Case {
    const char* name;
    std::vector<PdfFile> files;
    const char* id;       // "" when no invoice is chosen
    const char* finding;  // piece of the finding then
  } cases[] = {
      {"tree-isdoc.pdf", {inTreeOnly}, "FV-2011-0815", ""},
      {"af-isdoc.pdf", {inAFOnly}, "FV-2011-0815", ""},
      {"af-first-isdoc.pdf", {decoy, inAFOnly}, "FV-2011-0815", ""},
      {"only-isdoc.pdf", {picture, single}, "FV-2011-0815", ""},
      {"two-isdoc.pdf", {single, second}, "", "dobropis.isdoc"},
      {"none-isdoc.pdf", {picture}, "", "neobsahuje fakturu ISDOC"},
      {"empty-isdoc.pdf", {}, "", "neobsahuje fakturu ISDOC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened opened = Open(Write(c.name, SpecWith(c.files)));
    // A non-empty id means an invoice must be chosen. Otherwise the finding must appear both in
    // the exception text and among the context's findings.
    if (*c.id) {
      ASSERT_EQ(opened.error, "");
      EXPECT_EQ(opened.document->ID(), c.id);
      continue;
    }
    EXPECT_FALSE(opened.document);
    EXPECT_NE(opened.error.find(c.finding), std::string::npos) << opened.error;
    EXPECT_TRUE(Has(opened.Findings(), c.finding));
  }
  // Without raised errors the finding is shown in the error preview, as a failed check is.
  auto context = TestContext::Create();
  EXPECT_THROW(TISDocument::Create(dir_.File("none-isdoc.pdf"), context), EAbort);
  EXPECT_EQ(context->errorPreviews, 1);
}

TEST_F(PdfDocumentTest, DamagedLockedAndOversizedFilesGiveClearTexts) {
  const std::string xml = Invoice();
  test::WriteFile(dir_.File("damaged-isdoc.pdf"), "%PDF-1.7\n1 0 obj << /Type /Catalog");
  PdfSpec open = SpecWith({test::InvoiceFile(xml)});
  // open-isdoc.pdf must still open, while the same file with a user password must refuse with the
  // password text.
  open.encrypt = true;  // an empty user password: only changes are locked
  Write("open-isdoc.pdf", open);
  PdfSpec locked = open;
  locked.userPassword = "tajne";
  Write("locked-isdoc.pdf", locked);
  PdfSpec declaredLarge = SpecWith({test::InvoiceFile(xml)});
  // A declared size one byte over the limit is refused on the declaration alone.
  declaredLarge.files[0].declaredSize = TEntryReader::kMaxEntrySize + 1;
  Write("declared-isdoc.pdf", declaredLarge);

  EXPECT_EQ(Open(dir_.File("open-isdoc.pdf")).error, "");
  // missing-isdoc.pdf is never written, so it checks the text for a path that does not exist.
  const struct {
    const char* name;
    const char* piece;
  } cases[] = {
      {"damaged-isdoc.pdf", "není čitelný dokument PDF"},
      {"locked-isdoc.pdf", "je chráněn heslem"},
      {"declared-isdoc.pdf", "je větší než povolených 256 MB"},
      {"missing-isdoc.pdf", "neexistuje"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened opened = Open(dir_.File(c.name));
    EXPECT_FALSE(opened.document);
    EXPECT_NE(opened.error.find(c.piece), std::string::npos) << opened.error;
    // Our own text, never the library's.
    EXPECT_EQ(opened.error.find("qpdf"), std::string::npos) << opened.error;
  }
}

// A stream that says it is small but inflates beyond the limit stops at the limit.
TEST_F(PdfDocumentTest, AnEmbeddedFileThatInflatesBeyondTheLimitIsRefused) {
  // The 3 MiB of zeros claim a /Size of 10. Against a 2 MiB limit, extraction must stop, leave out
  // empty and name "2 MB". A 4 MiB limit shows that the declared /Size never truncates the data.
  PdfFile bomb;
  bomb.key = bomb.f = bomb.uf = "bomb.bin";
  bomb.content = std::string(3 * 1024 * 1024, '\0');
  bomb.declaredSize = 10;
  const std::string path = Write("bomb-isdoc.pdf", SpecWith({bomb}));
  TPdfReader reader(path, 2 * 1024 * 1024);
  ASSERT_EQ(reader.Count(), 1);
  std::string out, error;
  EXPECT_FALSE(reader.Extract(0, out, &error));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(error.find("2 MB"), std::string::npos) << error;
  // The same file within a larger limit gives all of it, whatever its /Size said.
  EXPECT_TRUE(TPdfReader(path, 4 * 1024 * 1024).Extract(0, out, &error)) << error;
  EXPECT_EQ(out.size(), bomb.content.size());
}

// #ef=NAME reads the PDF's embedded file NAME and checks its digest like an archive entry;
// a plain name names nothing inside a PDF.
TEST_F(PdfDocumentTest, EmbeddedSupplementsAndTheirDigests) {
  const std::string terms = "Obchodní podmínky";
  PdfFile attachment;
  attachment.key = attachment.f = attachment.uf = "podminky.txt";
  attachment.subtype = "text/plain";
  attachment.relationship = "Supplement";
  attachment.content = terms;
  attachment.modDate = "D:20260314101530+01'00'";
  // The entries are a right digest, a wrong digest, a plain name and a name that is not embedded.
  // They are expected to give true with no message, then false with kind 1, then false with kind 3
  // twice. Supplements are iterated in the declared order. Only the kind of the first message,
  // index 0, is recorded.
  PdfFile invoice = test::InvoiceFile(InvoiceWith({{"#ef=podminky.txt", test::Sha1Base64(terms)},
                                                   {"#ef=podminky.txt", test::Sha1Base64("jiné")},
                                                   {"podminky.txt", test::Sha1Base64(terms)},
                                                   {"#ef=chybi.txt", test::Sha1Base64(terms)}}));
  const Opened opened = Open(Write("supplements-isdoc.pdf", SpecWith({invoice, attachment})));
  ASSERT_EQ(opened.error, "");
  auto supplements = opened.document->Supplements();
  std::vector<std::pair<bool, int>> results;  // check, kind of the last finding
  for (bool ok = supplements->First(); ok; ok = supplements->Next()) {
    auto s = supplements->Current();
    const bool check = s->Check();
    results.push_back({check, s->Messages()->Count() ? s->Messages()->GetKind(0) : 0});
  }
  const std::vector<std::pair<bool, int>> expected = {{true, 0}, {false, 1}, {false, 3}, {false, 3}};
  EXPECT_EQ(results, expected);
  ASSERT_TRUE(supplements->First());
  auto first = supplements->Current();
  // Size counts bytes, not characters, so the two accented letters make it 19. DateTime comes from
  // the attachment's modDate.
  EXPECT_EQ(first->Size(), static_cast<std::int64_t>(terms.size()));
  EXPECT_NE(first->DateTime(), 0);
  std::string content;
  first->SaveToStream(content);
  EXPECT_EQ(content, terms);
}

// Names inside the PDF never become paths: nothing is written beside the PDF or in a folder
// its /F names.
TEST_F(PdfDocumentTest, NamesInThePdfAreNeverPaths) {
  // The name tree key, /F and /UF each hold a different escaping path. DocumentFileName must
  // return the /UF text unchanged. The folder listing and the temp file list show that none of
  // them was written anywhere.
  PdfFile invoice = test::InvoiceFile(Invoice());
  invoice.f = "..\\..\\escaped.isdoc";
  invoice.uf = "../../escaped.isdoc";
  invoice.key = "/tmp/escaped.isdoc";
  std::filesystem::create_directories(dir_.File("in/deeper"));
  test::WritePdf(dir_.File("in/deeper/a-isdoc.pdf"), SpecWith({invoice}));
  const Opened opened = Open(dir_.File("in/deeper/a-isdoc.pdf"));
  ASSERT_EQ(opened.error, "");
  EXPECT_EQ(opened.document->DocumentFileName(), "../../escaped.isdoc");
  EXPECT_EQ(dir_.List(), std::vector<std::string>{"in"});
  EXPECT_FALSE(std::filesystem::exists("/tmp/escaped.isdoc"));
  EXPECT_TRUE(opened.context->ExistingTempFiles().empty());
}

// The PDF's own signatures are counted and named; the note says whose verdict is given.
TEST_F(PdfDocumentTest, ThePdfsOwnSignaturesAreNoted) {
  // One signer has a name and one is empty. The empty one shows as "(neznámý)". Count, names and
  // the note all go into a single warning.
  PdfSpec spec = SpecWith({test::InvoiceFile(Invoice())});
  spec.signers = {"Jan Novák", ""};
  const Opened signed_ = Open(Write("signed-isdoc.pdf", spec));
  ASSERT_EQ(signed_.error, "");
  TPdfReader* pdf = signed_.document->PdfReader();
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdf->Signers(), (std::vector<std::string>{"Jan Novák", ""}));
  const auto warnings = signed_.Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("počet: 2"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("Jan Novák, (neznámý)"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("jen podpisů dokladu ISDOC"), std::string::npos);

  const Opened unsigned_ = Open(Write("unsigned-isdoc.pdf", SpecWith({test::InvoiceFile(Invoice())})));
  EXPECT_TRUE(unsigned_.Warnings().empty());
  EXPECT_TRUE(unsigned_.document->PdfReader()->Signers().empty());
}

// Skipped when the shared sample data is absent. Beyond PDF/A-3A and the Alternative relationship,
// exactly two warnings are expected.
TEST_F(PdfDocumentTest, ThePublishedExampleOpens) {
  const std::string shared = test::SharedDataDir();
  if (shared.empty()) GTEST_SKIP() << "VELNOR_SHARED_DIR/isdoc-data is absent: no published samples";
  const Opened opened = Open(shared + "/samples/abragen-isdoc-pdf/test001.isdoc.pdf");
  ASSERT_EQ(opened.error, "");
  EXPECT_EQ(opened.document->ID(), "FV-1/2021");
  EXPECT_EQ(opened.document->Version(), "6.0.2");
  EXPECT_EQ(opened.document->DocumentFileName(), "invoice.isdoc");
  TPdfReader* pdf = opened.document->PdfReader();
  EXPECT_EQ(pdf->PdfaPart() + pdf->PdfaConformance(), "3A");
  EXPECT_EQ(pdf->File(0).relationship, "Alternative");
  // Its /F is a path of the machine that made it; the file name is "*.isdoc.pdf".
  const auto warnings = opened.Warnings();
  EXPECT_EQ(warnings.size(), 2u) << ::testing::PrintToString(warnings);
  EXPECT_TRUE(Has(warnings, "/F '..\\input\\test001.isdoc'"));
  EXPECT_TRUE(Has(warnings, "-isdoc.pdf"));
}

}  // namespace
}  // namespace velnor
