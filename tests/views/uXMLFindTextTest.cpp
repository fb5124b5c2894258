/*
 * Tests for the find-text history. FillList splits the stored "XMLPreviewFindText" string into a
 * list, StoreList drops empty entries and builds the bar-terminated History, and SaveSettings
 * writes that history to storage. Stored binds a finder to an in-memory storage that is preloaded
 * before SetStorage. AddText keeps a list of at most twenty entries, most recent first.
 */
#include "core/uXMLFindText.h"

#include <gtest/gtest.h>

#include "settings/uMemoryStorage.h"

namespace velnor {
namespace {

using List = std::vector<std::string>;

struct Stored {
  std::shared_ptr<TMemoryFormStorage> storage = std::make_shared<TMemoryFormStorage>();
  TISDocXMLPreviewFindText findText;

  explicit Stored(const std::string& value) {
    storage->WriteString("XMLPreviewFindText", value);
    findText.SetStorage(storage);
  }
  // The list starts with "stale", so the results show FillList replacing the list rather than
  // adding to it.
  List Filled() const {
    List list = {"stale"};
    findText.FillList(list);
    return list;
  }
};

TEST(XMLPreviewFindText, FillListSplitsAtBarsAndDropsEmptyEntries) {
  struct Case {
    std::string stored;
    List expected;
  };
  // Bars, CRLF and LF all split entries, and empty pieces are dropped. An empty string gives an
  // empty list.
  const Case cases[] = {{"a||b|", {"a", "b"}},
                        {"", {}},
                        {"abc|def|", {"abc", "def"}},
                        {"no bar", {"no bar"}},
                        {"a\r\nb|c\nd|", {"a", "b", "c", "d"}}};
  for (const Case& c : cases) EXPECT_EQ(Stored(c.stored).Filled(), c.expected) << c.stored;
}

// StoreList removes the empty entry from the caller's list as well. The value reaches storage only
// when SaveSettings is called.
TEST(XMLPreviewFindText, StoreListWritesEveryEntryFollowedByABar) {
  Stored s("");
  List list = {"abc", "", "def"};
  s.findText.StoreList(list);
  EXPECT_EQ(list, (List{"abc", "def"}));
  EXPECT_EQ(s.findText.History(), "abc|def|");
  s.findText.SaveSettings();
  EXPECT_EQ(s.storage->ReadString("XMLPreviewFindText", "?"), "abc|def|");
}

// Without storage, loading and saving do nothing, but History is still built.
TEST(XMLPreviewFindText, WithoutStoreSettingsDoNothing) {
  TISDocXMLPreviewFindText findText;
  findText.LoadSettings();
  List list = {"x"};
  findText.StoreList(list);
  findText.SaveSettings();
  EXPECT_EQ(findText.History(), "x|");
}

// New text goes to the front, and text already in the list stays where it is. The comparison is
// case-sensitive, and empty text is ignored.
TEST(XMLPreviewFindText, AddTextIsCaseSensitiveAndKeepsPlaces) {
  List list = {"faktura", "b"};
  TISDocXMLPreviewFindText::AddText(list, "Faktura");
  EXPECT_EQ(list, (List{"Faktura", "faktura", "b"}));
  TISDocXMLPreviewFindText::AddText(list, "faktura");
  TISDocXMLPreviewFindText::AddText(list, "b");
  TISDocXMLPreviewFindText::AddText(list, "");
  EXPECT_EQ(list, (List{"Faktura", "faktura", "b"}));
}

// Loading keeps all 25 entries. The next AddText trims to twenty: "new" followed by e1 to e19.
TEST(XMLPreviewFindText, TwentyEntriesAtMostButALoadedLongListWaitsForTheNextAddition) {
  std::string stored;
  for (int i = 1; i <= 25; ++i) stored += "e" + std::to_string(i) + "|";
  Stored s(stored);
  List list = s.Filled();
  ASSERT_EQ(list.size(), 25u);
  TISDocXMLPreviewFindText::AddText(list, "new");
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), "new");
  EXPECT_EQ(list.back(), "e19");

  List full;
  for (int i = 20; i >= 1; --i) full.push_back("x" + std::to_string(i));
  TISDocXMLPreviewFindText::AddText(full, "x21");
  EXPECT_EQ(full.size(), 20u);
  EXPECT_EQ(full.front(), "x21");
  EXPECT_EQ(full.back(), "x2");
}

// A bar in an entry is not escaped, so after saving and reloading "a|b" comes back as two entries.
TEST(XMLPreviewFindText, TextWithABarComesBackAsTwoEntries) {
  Stored s("");
  List list;
  TISDocXMLPreviewFindText::AddText(list, "a|b");
  s.findText.StoreList(list);
  s.findText.SaveSettings();
  TISDocXMLPreviewFindText restarted;
  restarted.SetStorage(s.storage);
  List again;
  restarted.FillList(again);
  EXPECT_EQ(again, (List{"a", "b"}));
}

}  // namespace
}  // namespace velnor
