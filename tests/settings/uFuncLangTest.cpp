// Language table, installation language ("def_lang") and test switches.
#include <gtest/gtest.h>

#include <vector>

#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

// Points "def_lang" at a private file and records every message box.
class DefLangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Collects each message text so the tests can count boxes instead of showing them.
    SetMessageBoxHandler([this](const std::string& text) { shown_.push_back(text); });
  }
  // The handler captures this. Removing it keeps a later message from writing into a destroyed
  // fixture.
  void TearDown() override { SetMessageBoxHandler(nullptr); }

  void Store(const std::string& content) { test::WriteFile(path_, content); }

  test::TempDir dir_;
  // Members initialise in declaration order: path_ needs dir_ and env_ needs path_, so this order
  // must be kept.
  std::string path_ = dir_.File("def_lang");
  test::ScopedEnv env_{"VELNOR_DEF_LANG", path_};
  std::vector<std::string> shown_;
};

TEST_F(DefLangTest, SupportedCodeIsReadFromTheFirstTwoBytesAndLeftAlone) {
  // Only the first two bytes are read. A supported code leaves the file byte for byte as it was,
  // with no message.
  for (const std::string content : {"sk\n", "en", "cs\r\nanything"}) {
    Store(content);
    EXPECT_EQ(CFXLang::DefaultLanguage(), content.substr(0, 2));
    EXPECT_EQ(test::ReadFile(path_), content);
  }
  EXPECT_TRUE(shown_.empty());
}

TEST_F(DefLangTest, UnsupportedShortOrMissingCodeBecomesCzechAndIsRewritten) {
  struct Case {
    const char* name;
    bool present;
    std::string content;
  };
  // The cases are: a code not in the table, an upper-case code (the check is case-sensitive), an
  // empty file, a single byte and a missing file.
  const Case cases[] = {{"unsupported", true, "de"},
                        {"upper case", true, "CS"},
                        {"empty", true, ""},
                        {"one byte", true, "s"},
                        {"missing", false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    // Each case starts from a deleted file, so "missing" really has none and the others start from
    // fresh content.
    std::remove(path_.c_str());
    if (c.present) Store(c.content);
    EXPECT_EQ(CFXLang::DefaultLanguage(), "cs");
    EXPECT_EQ(test::ReadFile(path_), "cs");
    // Exactly one message per repair; the second call below must add none.
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], CFXLang::UnsupportedLanguageMessage());
    // The file is mended, so the next start is quiet.
    EXPECT_EQ(CFXLang::DefaultLanguage(), "cs");
    EXPECT_EQ(shown_.size(), 1u);
  }
}

TEST_F(DefLangTest, TheMessageIsTrilingualInThreeParagraphs) {
  std::string text = CFXLang::UnsupportedLanguageMessage();
  EXPECT_EQ(text.rfind("Nastavený kód jazyka není podporován a proto", 0), 0u);
  // The three paragraphs are separated by blank CRLF lines.
  EXPECT_NE(text.find("\r\n\r\nLanguage code is not correct"), std::string::npos);
  EXPECT_NE(text.find("\r\n\r\nNastavený kód jazyka není podporovaný a preto"), std::string::npos);
  EXPECT_NE(text.find("\"Nastavenie (Ctrl+S)\"."), std::string::npos);
}

TEST_F(DefLangTest, NormalizeLanguageKeepsKnownCodesAndFallsBackToTheInstallationLanguage) {
  // Sets the installation language to sk, the fallback for unknown codes.
  Store("sk");
  const std::pair<const char*, const char*> cases[] = {
      {"cs", "cs"}, {"en", "en"}, {"sk", "sk"}, {"en-US", "en"}, {"eng", "en"},
      {"CS", "sk"}, {"de", "sk"}, {"e", "sk"},  {"", "sk"},      {"de-DE", "sk"}};
  for (const auto& [code, expected] : cases)
    EXPECT_EQ(CFXLang::NormalizeLanguage(code), expected) << "code \"" << code << "\"";
  // The fallback is quiet, because the stored code is supported and needs no repair.
  EXPECT_TRUE(shown_.empty());
}

TEST(Languages, TableHoldsExactlyCzechEnglishSlovakAndIsCaseSensitive) {
  // Exactly three codes, in this order.
  EXPECT_EQ(CFXLang::Languages(), (std::vector<std::string>{"cs", "en", "sk"}));
  EXPECT_TRUE(CFXLang::IsSupportedLanguage("sk"));
  EXPECT_FALSE(CFXLang::IsSupportedLanguage("SK"));
  EXPECT_FALSE(CFXLang::IsSupportedLanguage("s"));
  EXPECT_FALSE(CFXLang::IsSupportedLanguage("sk "));
}

TEST(TestMode, SwitchIsSetWhenItOccursInTheTestMode) {
  struct Case {
    const char* mode;
    const char* code;
    bool set;
  };
  // An empty mode sets nothing, and any non-empty mode sets AnySwitch. The rows with "21" against
  // "2" and "9041" show that a code counts once it occurs anywhere in the mode text, not only as a
  // whole comma-separated item.
  const Case cases[] = {
      {"", CFXTestMode::LocalUpdateList, false},
      {"", CFXTestMode::AnySwitch, false},
      {"x", CFXTestMode::AnySwitch, true},
      {"21,904", CFXTestMode::LocalUpdateList, true},
      {"21,904", CFXTestMode::NewestSchema, true},
      {"21,904", CFXTestMode::TestLevelUpdates, false},
      {"21", "2", true},  // the first digit of a set code counts as set too
      {"23", CFXTestMode::IgnoreRuleFailures, true},
      {"9041", CFXTestMode::NewestSchema, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CFXTestMode::HasSwitch(c.mode, c.code), c.set)
        << "mode \"" << c.mode << "\" code " << c.code;
  EXPECT_EQ(CFXTestMode::ValidationVersion(), "5.3");
}

TEST(TestMode, LocalUpdateListIsReadAndCopied) {
  test::TempDir dir;
  test::ScopedEnv env("VELNOR_LOCAL_UPDATE_LIST", dir.File("updatemsi.xml"));
  EXPECT_EQ(CFXTestMode::LocalUpdateListPath(), dir.File("updatemsi.xml"));
  // The file does not exist yet, so reading it raises EVelnor.
  EXPECT_THROW(CFXTestMode::ReadLocalUpdateList(), EVelnor);

  test::WriteFile(dir.File("updatemsi.xml"), "<list/>\n");
  EXPECT_EQ(CFXTestMode::ReadLocalUpdateList(), "<list/>\n");
  test::WriteFile(dir.File("copy.xml"), "an older and longer copy");
  // The copy replaces the longer old file entirely, leaving no tail of it, and returns the
  // destination.
  EXPECT_EQ(CFXTestMode::CopyLocalUpdateList(dir.File("copy.xml")), dir.File("copy.xml"));
  EXPECT_EQ(test::ReadFile(dir.File("copy.xml")), "<list/>\n");
  // An empty destination copies nothing and returns the list's own path.
  EXPECT_EQ(CFXTestMode::CopyLocalUpdateList(""), dir.File("updatemsi.xml"));
}

TEST(TestMode, LocalUpdateListDefaultsToTheFilesystemRoot) {
  // Runs only without the override, since the variable replaces this default.
  if (std::getenv("VELNOR_LOCAL_UPDATE_LIST")) GTEST_SKIP() << "overridden by the environment";
  EXPECT_EQ(CFXTestMode::LocalUpdateListPath(), "/isdoc/distrib/updatemsi.xml");
}

}  // namespace
}  // namespace velnor
