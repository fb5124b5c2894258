// The settings store over QSettings, pointed at a private folder.
#include "settings/qt/uQtFormStorage.h"

#include <gtest/gtest.h>

#include <QSettings>

#include "support/TestSupport.h"

namespace velnor {
namespace {

// Points user-scope native QSettings and XDG_CONFIG_HOME at one temporary folder, so no test
// touches the real configuration. dir_ is declared before xdg_, so its path already exists when
// xdg_ is built.
class QtFormStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(dir_.Path()));
  }

  test::TempDir dir_;
  test::ScopedEnv xdg_{"XDG_CONFIG_HOME", dir_.Path()};
};

TEST_F(QtFormStorageTest, UserStoreIsVelnorConfInTheConfigFolder) {
  TQtFormStorage store;
  // Without a file argument, the store lives at Velnor/Velnor.conf under the configuration folder.
  EXPECT_EQ(store.FileName(), dir_.File("Velnor/Velnor.conf"));
  store.WriteString("ExportDir", "/home/user/invoices");
  store.WriteBoolean("AutoUpdate", false);
  store.WriteInteger("UpdateMode", 3);
  store.WriteFloat("PO_Top", 12.5);
  // The file exists on disk only after Sync, which the next check relies on.
  store.Sync();
  EXPECT_TRUE(test::FileExists(dir_.File("Velnor/Velnor.conf")));

  // A second instance reads the values back from the file, not from the first instance's memory.
  TQtFormStorage again;
  EXPECT_EQ(again.ReadString("ExportDir", ""), "/home/user/invoices");
  EXPECT_FALSE(again.ReadBoolean("AutoUpdate", true));
  EXPECT_EQ(again.ReadInteger("UpdateMode", 1), 3);
  EXPECT_EQ(again.ReadFloat("PO_Top", 10), 12.5);
  // A key never written does not exist, and reading it returns the default.
  EXPECT_FALSE(again.ValueExists("ProxyHost"));
  EXPECT_EQ(again.ReadString("ProxyHost", "def"), "def");
}

TEST_F(QtFormStorageTest, TextsComeBackAsTheyWereWritten) {
  // The texts include an empty one and characters the INI format treats specially: commas as list
  // separators, a leading @Variant(, quotes, backslashes, percent signs and a line break. Each
  // must come back unchanged.
  const std::string texts[] = {"",
                               " ",
                               "&b Strana &p z &P",
                               "a, b, c",
                               "50% off",
                               "@Variant(odd)",
                               "quote \" and back\\slash",
                               "Žluťoučký kůň",
                               "xdg-open \"%FILENAME%\"",
                               "line\nbreak"};
  {
    // The block ends the first store before the second opens the file, so the values must outlive
    // that store.
    TQtFormStorage store;
    for (size_t i = 0; i < std::size(texts); ++i)
      store.WriteString("Text" + std::to_string(i), texts[i]);
  }
  TQtFormStorage store;
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_TRUE(store.ValueExists("Text" + std::to_string(i)));
    EXPECT_EQ(store.ReadString("Text" + std::to_string(i), "def"), texts[i]);
  }
}

TEST_F(QtFormStorageTest, HandEditedValuesAreReadAsText) {
  // A person sets the test switches by editing the file.
  test::WriteFile(dir_.File("Velnor.ini"),
                  "[General]\nTestMode=21,904\nAutoUpdate=yes\nLanguage=sk\nUpdateMode=7\n");
  // The constructor with a path reads that file instead of the default location.
  TQtFormStorage store(dir_.File("Velnor.ini"));
  // "21,904" comes back as one string, not split at the comma into a list.
  EXPECT_EQ(store.ReadString("TestMode", ""), "21,904");
  // The hand-written "yes" counts as true, as the lenient boolean reading allows.
  EXPECT_TRUE(store.ReadBoolean("AutoUpdate", false));
  EXPECT_EQ(store.ReadString("Language", ""), "sk");
  EXPECT_EQ(store.ReadInteger("UpdateMode", 1), 7);
}

}  // namespace
}  // namespace velnor
