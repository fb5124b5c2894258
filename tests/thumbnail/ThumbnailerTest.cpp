// velnor-thumbnailer as a file manager runs it: a card for the example, a signed, a changed and
// an invalid invoice and an ISDOC.PDF; nothing for damaged or hostile files; and the
// .thumbnailer file that tells the desktop about it.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "TestPki.h"
#include "support/PdfFixture.h"
#include "support/TestSupport.h"
#include "thumbnail/qt/uCardPainter.h"
#include "thumbnail/uInvoiceCard.h"

namespace {

using velnor::TCardVerdict;
using velnor::test::ReadFile;
using velnor::test::RunProgram;
using velnor::test::TempDir;
using velnor::test::WriteFile;

const std::string kExample = std::string(VELNOR_BIN_DIR) + "/example/velnor-example.isdocx";

bool TemplatesReady() {
  const char* dir = std::getenv("VELNOR_TEMPLATES_DIR");
  return dir && std::filesystem::exists(std::string(dir) + "/isdoc-invoice-5.3-dsig.xsd") &&
         std::filesystem::exists(kExample);
}

std::string Invoice() { return ReadFile(std::string(VELNOR_TEST_DATA_DIR) + "/invoice-5.3.isdoc"); }

velnor::test::RunResult Thumbnail(const std::string& input, const std::string& output, int size = 128) {
  return RunProgram(std::string(VELNOR_BIN_DIR) + "/velnor-thumbnailer",
                    {"-s", std::to_string(size), input, output});
}

// The colour of the band at the top of the card.
QColor Band(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 32); }

TEST(Thumbnailer, CardsCarryTheVerdictColour) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas, rules or the example are not built";
  auto& pki = velnor::testpki::TTestPki::Get();
  TempDir dir;
  const std::string signedXml = pki.Sign(Invoice(), pki.leaf);
  WriteFile(dir.File("signed.isdoc"), signedXml);
  std::string changed = signedXml;
  changed.replace(changed.find("papír A4"), 9, "papír A5");
  WriteFile(dir.File("changed.isdoc"), changed);
  std::string invalid = Invoice();
  invalid.replace(invalid.find("<IssueDate>"), 11, "<IssueDate>x");
  WriteFile(dir.File("invalid.isdoc"), invalid);
  // An invoice whose DTD reaches out: nothing is fetched, and the empty invoice fails its schema.
  WriteFile(dir.File("external.isdoc"),
            "<?xml version=\"1.0\"?><!DOCTYPE Invoice SYSTEM \"http://127.0.0.1:9/x.dtd\">"
            "<Invoice xmlns=\"http://isdoc.cz/namespace/2013\" version=\"6.0.2\"/>");
  velnor::test::PdfSpec pdf;
  pdf.files.push_back(velnor::test::InvoiceFile(signedXml));
  velnor::test::WritePdf(dir.File("faktura-isdoc.pdf"), pdf);

  struct Case {
    std::string input;
    TCardVerdict verdict;
  } cases[] = {
      {kExample, TCardVerdict::Invalid},  // unsigned: red, as the window shows it
      {dir.File("signed.isdoc"), TCardVerdict::Valid},
      {dir.File("changed.isdoc"), TCardVerdict::Invalid},
      {dir.File("invalid.isdoc"), TCardVerdict::Invalid},
      {dir.File("external.isdoc"), TCardVerdict::Invalid},
      {dir.File("faktura-isdoc.pdf"), TCardVerdict::Valid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string png = dir.File("out.png");
    std::filesystem::remove(png);
    const auto run = Thumbnail(c.input, png);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(128, 128));
    EXPECT_EQ(Band(image), velnor::CardVerdictColor(c.verdict));
    // The sheet is paper: white under the band, transparent at the sides.
    EXPECT_EQ(image.pixelColor(64, 100).alpha(), 255);
    EXPECT_EQ(image.pixelColor(2, 64).alpha(), 0);
  }
}

TEST(Thumbnailer, CardOfTheExampleReadsTheInvoice) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas, rules or the example are not built";
  const auto card = velnor::ReadInvoiceCard(kExample);
  ASSERT_TRUE(card.has_value());
  EXPECT_TRUE(card->checked);
  EXPECT_EQ(card->number, "FV-2026-0412");
  EXPECT_EQ(card->supplier, "Kancelářské potřeby Morava s.r.o.");
  EXPECT_EQ(card->currency, "CZK");
  EXPECT_FALSE(card->amount.empty());
  EXPECT_EQ(card->dueDate, "2026-12-24");
}

TEST(Thumbnailer, DamagedOrHostileFilesGetNoPicture) {
  if (!TemplatesReady()) GTEST_SKIP() << "schemas, rules or the example are not built";
  TempDir dir;
  // Entities that would grow to gigabytes, plain junk, an archive whose
  // one entry claims to be huge, an empty file and one that is not there.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE Invoice [<!ENTITY a0 \"laugh\">";
  for (int i = 1; i <= 12; ++i) {
    laughs += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&a" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><Invoice xmlns=\"http://isdoc.cz/namespace/2013\" version=\"6.0.2\">&a12;</Invoice>";
  WriteFile(dir.File("laughs.isdoc"), laughs);
  WriteFile(dir.File("junk.isdoc"), std::string(4096, '\x7f'));
  velnor::test::WriteZip(dir.File("bomb.isdocx"), {{"a.isdoc", std::string(8 << 20, '<')}});
  WriteFile(dir.File("empty.isdoc"), "");
  for (const char* name : {"laughs.isdoc", "junk.isdoc", "bomb.isdocx", "empty.isdoc",
                           "missing.isdoc"}) {
    SCOPED_TRACE(name);
    const std::string png = dir.File(std::string(name) + ".png");
    const auto run = Thumbnail(dir.File(name), png);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(png));
  }
  // Control: the same run on a good file makes a picture.
  EXPECT_EQ(Thumbnail(kExample, dir.File("good.png")).exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("good.png")));
  // No usage, no picture.
  EXPECT_EQ(Thumbnail(kExample, dir.File("big.png"), 5000).exitCode, 2);
}

// The desktop's entry: [Thumbnailer Entry] with TryExec, Exec and the file types it serves,
// each one the program's MIME file defines.
TEST(Thumbnailer, ThumbnailerFileNamesTheProgramAndItsTypes) {
  const std::string root = VELNOR_SOURCE_DIR;
  std::istringstream entry(ReadFile(root + "/desktop/velnor.thumbnailer"));
  std::string line;
  std::getline(entry, line);
  EXPECT_EQ(line, "[Thumbnailer Entry]");
  std::map<std::string, std::string> keys;
  while (std::getline(entry, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    EXPECT_TRUE(keys.emplace(line.substr(0, eq), line.substr(eq + 1)).second) << "twice: " << line;
  }
  for (const auto& [key, value] : keys)
    EXPECT_TRUE(key == "TryExec" || key == "Exec" || key == "MimeType") << "unknown key " << key;
  EXPECT_EQ(keys["TryExec"], "velnor-thumbnailer");
  EXPECT_EQ(keys["Exec"], "velnor-thumbnailer -s %s %i %o");
  const std::string mime = ReadFile(root + "/desktop/velnor-mime.xml");
  ASSERT_FALSE(keys["MimeType"].empty());
  EXPECT_EQ(keys["MimeType"].back(), ';');
  std::istringstream types(keys["MimeType"]);
  std::vector<std::string> listed;
  for (std::string type; std::getline(types, type, ';');) {
    listed.push_back(type);
    EXPECT_NE(mime.find("<mime-type type=\"" + type + "\">"), std::string::npos) << type;
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"application/x-isdoc", "application/x-isdocx",
                                              "application/x-isdoc-pdf"}));
}

}  // namespace
