/*
 * Checks the archive reader against archives written at test time, with some patched in place. The
 * reader lists entries in central directory order with '\\' as the separator. It finds entries by
 * case-insensitive name and extracts them whole or hands them over in pieces through Read. It
 * refuses files that are no archive with EISDocument, and reports damaged entries or sizes over
 * the limit as an error text that names the entry. Get32, Put32 and WithDeclaredSize patch the
 * size fields of written archives to build the oversized and mismatched cases.
 */
#include "core/uZipReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/uExceptions.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

using test::TempDir;
using test::WriteZip;

// 13.12.2026 10:20:30 as DOS packs it (two-second resolution).
constexpr std::uint32_t kDosTime = (46u << 9 | 12u << 5 | 13u) << 16 | (10u << 11 | 20u << 5 | 15u);

// memcpy reads four bytes at any offset without alignment, in host byte order.
std::uint32_t Get32(const std::string& data, size_t at) {
  std::uint32_t value;
  std::memcpy(&value, data.data() + at, 4);
  return value;
}

void Put32(std::string& data, size_t at, std::uint32_t value) {
  std::memcpy(data.data() + at, &value, 4);
}

// Rewrites the uncompressed size of every entry in both its local and central header.
std::string WithDeclaredSize(std::string zip, std::uint32_t size) {
  // Every byte offset is tried as a header start. The scan stops 46 bytes before the end, the
  // fixed length of a central header, so writes at offsets 22 and 24 stay in range. Offsets 22 and
  // 24 hold the uncompressed size in a local header and a central header.
  for (size_t i = 0; i + 46 <= zip.size(); ++i) {
    const std::uint32_t signature = Get32(zip, i);
    if (signature == 0x04034b50) Put32(zip, i + 22, size);
    if (signature == 0x02014b50) Put32(zip, i + 24, size);
  }
  return zip;
}

// A directory entry is listed like any other, with its trailing separator turned into '\\'. The
// size is the uncompressed length, 4 for "<x/>". dosTime is handed back exactly as written.
TEST(ZipReader, ListsEntriesInDirectoryOrderWithBackslashes) {
  TempDir dir;
  const std::string path = dir.File("a.isdocx");
  WriteZip(
      path,
      {{"faktura.isdoc", "<x/>"}, {"prilohy/", ""}, {"prilohy/sken.pdf", std::string(1000, 'p')}},
      kDosTime);
  TZipReader zip(path);
  ASSERT_EQ(zip.Count(), 3);
  EXPECT_EQ(zip.Path(), path);
  EXPECT_EQ(zip.Entry(0).name, "faktura.isdoc");
  EXPECT_EQ(zip.Entry(1).name, "prilohy\\");
  EXPECT_EQ(zip.Entry(2).name, "prilohy\\sken.pdf");
  EXPECT_EQ(zip.Entry(0).size, 4u);
  EXPECT_EQ(zip.Entry(2).size, 1000u);
  EXPECT_EQ(zip.Entry(0).dosTime, kDosTime);
  EXPECT_EQ(zip.Entry(2).dosTime, kDosTime);
}

// A name must match in full, so no prefix, suffix or extension is matched. Case is ignored for
// Czech letters too, and '/' equals '\\'.
TEST(ZipReader, FindsAndExtractsByNameWithoutRegardToCaseOrSeparator) {
  TempDir dir;
  const std::string path = dir.File("a.isdocx");
  const std::string pdf(70000, '\x01');  // more than one read chunk
  WriteZip(path, {{"Faktura.ISDOC", "<x/>"}, {"Přílohy/Účtenka.PDF", pdf}});
  TZipReader zip(path);
  struct Case {
    const char* name;
    int index;
  } cases[] = {{"faktura.isdoc", 0},        {"FAKTURA.isdoc", 0},    {"přílohy/účtenka.pdf", 1},
               {"PŘÍLOHY\\ÚČTENKA.pdf", 1}, {"Přílohy/Účtenka", -1}, {"", -1},
               {"faktura.isdocx", -1},      {"Faktura.ISDO", -1}};
  for (const Case& c : cases) EXPECT_EQ(zip.IndexOf(c.name), c.index) << c.name;

  std::string out, error;
  ASSERT_TRUE(zip.Extract("PŘÍLOHY/účtenka.pdf", out, &error)) << error;
  EXPECT_EQ(out, pdf);
  ASSERT_TRUE(zip.Extract(0, out));
  EXPECT_EQ(out, "<x/>");
  // A failed Extract clears the output and names the missing entry. Indexes 2 and -1 lie outside
  // the two entries.
  EXPECT_FALSE(zip.Extract("chybi.pdf", out, &error));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(error.find("chybi.pdf"), std::string::npos);
  EXPECT_FALSE(zip.Extract(2, out, &error));
  EXPECT_FALSE(zip.Extract(-1, out));
}

// Reading piece by piece gives what extracting gives, stored or deflated, and fails alike.
TEST(ZipReader, ReadHandsTheEntryOverInPiecesWithExtractsChecks) {
  // The text is 60000 numbers below 10007, each followed by a space, so it is at most 360000
  // bytes. That is well above one piece.
  TempDir dir;
  std::string text;
  for (int i = 0; i < 60000; ++i) text += std::to_string(i * 7919 % 10007) + ' ';
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "stored" : "deflated");
    const std::string path = dir.File("a.isdocx");
    test::WriteZip(path, {{"a.txt", text}, {"empty.txt", ""}}, 0, stored);
    TZipReader zip(path);
    for (int index : {0, 1}) {
      std::string pieces, extracted;
      size_t count = 0;
      // The callback must never get an empty piece. The empty entry must produce no call at all.
      ASSERT_TRUE(zip.Read(index, [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        pieces.append(piece);
        ++count;
      }));
      ASSERT_TRUE(zip.Extract(index, extracted));
      EXPECT_EQ(pieces, extracted);
      EXPECT_EQ(pieces, index == 0 ? text : "");
      EXPECT_EQ(count > 1, index == 0) << "a large entry comes in pieces, an empty one in none";
    }
    std::string error;
    EXPECT_FALSE(zip.Read(
        2, [](std::string_view) {}, &error));
    EXPECT_FALSE(error.empty());

    // Damaged data (a changed byte: in a stored entry only the CRC tells), an entry that
    // inflates beyond its header and one that ends before it: Read fails as Extract does.
    const std::string original = test::ReadFile(path);
    std::string damaged = original;
    // Byte 100 lies past the 30-byte local header and the 5-byte name, so it sits inside the first
    // entry's data.
    damaged[100] = static_cast<char>(damaged[100] ^ 0x20);
    // 1000 is below the real length, so the data inflates past its header. 400000 is above the
    // 360000-byte maximum, so the data ends early. Read and Extract must give identical texts.
    for (const std::string& content :
         {damaged, WithDeclaredSize(original, 1000), WithDeclaredSize(original, 400000)}) {
      test::WriteFile(path, content);
      TZipReader bad(path);
      std::string out, readError, extractError;
      EXPECT_FALSE(bad.Read(
          0, [](std::string_view) {}, &readError));
      EXPECT_FALSE(bad.Extract(0, out, &extractError));
      EXPECT_EQ(readError, extractError);
      EXPECT_NE(readError.find("a.txt"), std::string::npos) << readError;
    }
  }
}

TEST(ZipReader, RefusesFilesThatAreNoArchive) {
  TempDir dir;
  std::string archive;
  {
    // The block only builds a valid archive whose copies are cut short below.
    WriteZip(dir.File("good.zip"), {{"a.isdoc", std::string(5000, 'a')}, {"b.txt", "bbb"}});
    archive = test::ReadFile(dir.File("good.zip"));
  }
  // The cases are an empty file, plain text, a bare local header signature, half an archive, and
  // an archive missing its last 10 bytes. Each must throw EISDocument with the path in its text.
  // Any other exception fails the test.
  const std::string cases[] = {"", "not a zip at all", "PK\x03\x04",
                               archive.substr(0, archive.size() / 2),
                               archive.substr(0, archive.size() - 10)};
  for (const std::string& content : cases) {
    const std::string path = dir.File("bad.isdocx");
    test::WriteFile(path, content);
    try {
      TZipReader zip(path);
      ADD_FAILURE() << "opened an archive of " << content.size() << " bytes";
    } catch (const EISDocument& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(ZipReader, DamagedEntryDataGivesAMessage) {
  TempDir dir;
  const std::string path = dir.File("a.isdocx");
  std::string payload;
  for (int i = 0; i < 20000; ++i) payload += std::to_string(i * 7919 % 10007);
  WriteZip(path, {{"a.isdoc", payload}});
  std::string zip = test::ReadFile(path);
  // Flip bytes in the middle of the compressed data (after the 30-byte local header + name).
  for (size_t i = 60; i < 90; ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  test::WriteFile(path, zip);
  TZipReader reader(path);
  std::string out, error;
  EXPECT_FALSE(reader.Extract(0, out, &error));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(error.find("a.isdoc"), std::string::npos) << error;
}

// 200000 zero bytes deflate to very little, so only the patched size says anything. A size over
// kMaxEntrySize is refused with the "256 MB" text. Sizes of 1000 and 65536 are below the real
// length, so inflating overruns the header and the text names the header. Entry() reports the
// patched size as is, and a failed Extract also clears "old".
TEST(ZipReader, RefusesEntriesOverTheLimitOrInflatingBeyondTheirHeader) {
  TempDir dir;
  const std::string path = dir.File("bomb.isdocx");
  WriteZip(path, {{"a.isdoc", std::string(200000, '\0')}});
  const std::string original = test::ReadFile(path);
  struct Case {
    std::uint32_t declared;
    const char* reason;
  } cases[] = {{static_cast<std::uint32_t>(TZipReader::kMaxEntrySize + 1), "256 MB"},
               {1000, "hlavička"},
               {65536, "hlavička"}};
  for (const Case& c : cases) {
    test::WriteFile(path, WithDeclaredSize(original, c.declared));
    TZipReader zip(path);
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.Entry(0).size, c.declared);
    std::string out = "old", error;
    EXPECT_FALSE(zip.Extract(0, out, &error)) << c.declared;
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.find("a.isdoc"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Path-like names stay plain names, and a leading '/' only turns into '\\'. The 10000-character
// name and the invalid UTF-8 name are kept, and 3000 more entries make 3004. Extracting by name
// ignores case and separator. Afterwards the temp folder holds only the archive, so nothing was
// written to disk.
TEST(ZipReader, ManyEntriesAndAbsurdNamesAreOnlyStrings) {
  TempDir dir;
  const std::string path = dir.File("odd.isdocx");
  const std::string longName(10000, 'n');
  const std::string badUtf8 = "fa\xff\xfe\xc3(ktura.isdoc";
  test::ZipItems items = {
      {"..\\..\\x", "1"}, {"/etc/passwd", "2"}, {longName, "3"}, {badUtf8, "4"}};
  for (int i = 0; i < 3000; ++i) items.emplace_back("f/" + std::to_string(i), "");
  WriteZip(path, items);
  TZipReader zip(path);
  ASSERT_EQ(zip.Count(), 3004);
  EXPECT_EQ(zip.Entry(0).name, "..\\..\\x");
  EXPECT_EQ(zip.Entry(1).name, "\\etc\\passwd");
  EXPECT_EQ(zip.Entry(2).name, longName);
  EXPECT_FALSE(zip.Entry(3).name.empty());
  EXPECT_EQ(zip.IndexOf("f/2999"), 3003);
  EXPECT_EQ(zip.IndexOf(longName), 2);
  std::string out;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(zip.Extract(i, out));
    EXPECT_EQ(out, std::to_string(i + 1));
  }
  ASSERT_TRUE(zip.Extract("/ETC/PASSWD", out));
  EXPECT_EQ(out, "2");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"odd.isdocx"});
}

}  // namespace
}  // namespace velnor
