/*
 * Tests the translation layer: under "cs" a Czech text is its own id and comes back unchanged, the
 * built-in catalogues answer for "en" and "sk", and a catalogue found under the folder named by
 * VELNOR_LOCALE_DIR is read from code/LC_MESSAGES/velnor.mo. MoFile builds such catalogues in
 * either byte order and InstallCatalogue puts them in place, including damaged copies that must
 * fall back to the id. The current language outlives a single test, so the fixture puts back "cs"
 * after each one. The last test switches the language from a second thread while the main thread
 * translates.
 */
#include "settings/uTranslate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace velnor {
namespace {

class TranslateTest : public ::testing::Test {
 protected:
  void TearDown() override { UseLanguage("cs"); }
};

TEST_F(TranslateTest, BuiltCataloguesTranslateCzechIds) {
  EXPECT_EQ(CurrentLanguage(), "cs");
  EXPECT_EQ(Translate("Tučné"), "Tučné");

  UseLanguage("en");
  EXPECT_EQ(CurrentLanguage(), "en");
  EXPECT_EQ(Translate("Tučné"), "Bold");
  EXPECT_EQ(Translate("Kurzíva"), "Italic");

  UseLanguage("sk");
  EXPECT_EQ(Translate("Neplatné datum: rok %s, měsíc %s, den %s"),
            "Neplatný dátum: rok %s, mesiac %s, deň %s");

  UseLanguage("cs");
  EXPECT_EQ(Translate("Neplatné datum: rok %s, měsíc %s, den %s"),
            "Neplatné datum: rok %s, měsíc %s, den %s");
}

// An id missing from the catalogue, the empty id and an unknown language all return the id
// unchanged. CurrentLanguage still reports the code that was asked for.
TEST_F(TranslateTest, UnknownIdsAndLanguagesPassThrough) {
  UseLanguage("en");
  EXPECT_EQ(Translate("Tato věta v katalogu není"), "Tato věta v katalogu není");
  EXPECT_EQ(Translate(""), "");
  UseLanguage("de");
  EXPECT_EQ(CurrentLanguage(), "de");
  EXPECT_EQ(Translate("Tučné"), "Tučné");
  UseLanguage("../en");  // a code is a plain name, never a path
  EXPECT_EQ(Translate("Tučné"), "Tučné");
}

// A catalogue in the compiled gettext layout, in either byte order.
std::string MoFile(const std::vector<std::pair<std::string, std::string>>& entries,
                   bool bigEndian) {
  // The header is seven 32-bit words (28 bytes). Besides the leading word it holds revision 0, the
  // entry count, the offset of the originals table (28), the offset of the translations table (28
  // + 8n) and an empty hash table (size and offset 0).
  std::vector<std::uint32_t> words = {0x950412de,
                                      0,
                                      static_cast<std::uint32_t>(entries.size()),
                                      28,
                                      static_cast<std::uint32_t>(28 + 8 * entries.size()),
                                      0,
                                      0};
  std::string strings;
  // The strings start after both tables of n eight-byte entries; with four entries that is 28 + 64
  // = 92.
  std::uint32_t base = 28 + 16 * static_cast<std::uint32_t>(entries.size());
  std::vector<std::uint32_t> originals, translations;
  // Pass 0 lays out every original and pass 1 every translation. Each table entry is a length and
  // an absolute offset, and each string is followed by a NUL that its length leaves out.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& e : entries) {
      const std::string& s = pass == 0 ? e.first : e.second;
      auto& table = pass == 0 ? originals : translations;
      table.push_back(static_cast<std::uint32_t>(s.size()));
      table.push_back(base + static_cast<std::uint32_t>(strings.size()));
      strings += s;
      strings += '\0';
    }
  }
  words.insert(words.end(), originals.begin(), originals.end());
  words.insert(words.end(), translations.begin(), translations.end());
  std::string out;
  for (std::uint32_t w : words) {
    // Only the header and table words are swapped for the big-endian form; the string bytes have
    // no byte order.
    if (bigEndian) w = __builtin_bswap32(w);
    out.append(reinterpret_cast<const char*>(&w), 4);
  }
  return out + strings;
}

// Writes the catalogue where the translation layer looks for it:
// <dir>/<code>/LC_MESSAGES/velnor.mo.
void InstallCatalogue(const test::TempDir& dir, const std::string& code,
                      const std::string& content) {
  std::filesystem::create_directories(dir.Path() + "/" + code + "/LC_MESSAGES");
  test::WriteFile(dir.Path() + "/" + code + "/LC_MESSAGES/velnor.mo", content);
}

TEST_F(TranslateTest, ReadsCataloguesOfBothByteOrdersAndSurvivesDamagedOnes) {
  test::TempDir dir;
  test::ScopedEnv env("VELNOR_LOCALE_DIR", dir.Path());
  // The entry with the empty id is the catalogue header, which carries the charset.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"Ano", "Yes"},
      {"Prázdné", ""},  // an empty translation counts as missing
      {"Jablko\0Jablka", std::string("Apple\0Apples", 12)}};
  std::vector<std::pair<std::string, std::string>> withPlural = entries;
  // Translate("Jablko") has to match an entry whose id is singular, NUL, plural, and returns the
  // singular translation "Apple".
  withPlural[3].first = std::string("Jablko\0Jablka", 13);
  InstallCatalogue(dir, "xa", MoFile(withPlural, false));
  InstallCatalogue(dir, "xb", MoFile(withPlural, true));
  std::string damaged = MoFile(withPlural, false);
  // Byte 28 + 8 + 7 = 43 is the top byte of that entry's offset word in the little-endian layout.
  damaged[28 + 8 + 7] = '\x7f';  // second original points far past the end
  InstallCatalogue(dir, "xc", damaged);
  // Twenty bytes cut the 28-byte header short.
  InstallCatalogue(dir, "xd", damaged.substr(0, 20));

  // Both byte orders must give the same answers, and an empty translation gives back the id.
  for (const char* code : {"xa", "xb"}) {
    SCOPED_TRACE(code);
    UseLanguage(code);
    EXPECT_EQ(Translate("Ano"), "Yes");
    EXPECT_EQ(Translate("Prázdné"), "Prázdné");
    EXPECT_EQ(Translate("Jablko"), "Apple");
  }
  // Damaged catalogues must not be used, so the id comes back.
  for (const char* code : {"xc", "xd"}) {
    UseLanguage(code);
    EXPECT_EQ(Translate("Jablko"), "Jablko");
  }
}

// The switcher cycles cs, en and sk 2000 times. Every result the main thread reads must be one of
// the two whole strings, never a mix or garbage.
TEST_F(TranslateTest, TranslatesWhileAnotherThreadSwitchesLanguage) {
  std::atomic<bool> stop{false};
  std::thread switcher([&] {
    for (int i = 0; i < 2000; ++i) UseLanguage(i % 3 == 0 ? "cs" : i % 3 == 1 ? "en" : "sk");
    stop = true;
  });
  // The loop runs until the switcher sets the atomic flag on finishing, so Translate is called
  // throughout the switching.
  while (!stop) {
    std::string text = Translate("Kurzíva");
    ASSERT_TRUE(text == "Kurzíva" || text == "Italic") << text;
  }
  switcher.join();
}

}  // namespace
}  // namespace velnor
