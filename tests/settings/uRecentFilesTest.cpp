// The list of documents opened last: order, limit, removal and the stored form.
#include <gtest/gtest.h>

#include "settings/uMemoryStorage.h"
#include "settings/uRecentFiles.h"

namespace velnor {
namespace {

using List = std::vector<std::string>;

// Add puts a path first and moves a repeated one to the front instead of listing it twice. An
// empty path is ignored. Of the 14 distinct paths added, only the newest kMaxItems (ten) stay,
// /f11 down to /f2.
TEST(RecentFiles, NewestFirstWithoutRepeatsAndAtMostTen) {
  TRecentFiles recent;
  recent.Add("/a.isdoc");
  recent.Add("/b.isdocx");
  recent.Add("/a.isdoc");
  recent.Add("");
  EXPECT_EQ(recent.Items(), (List{"/a.isdoc", "/b.isdocx"}));
  for (int i = 0; i < 12; ++i) recent.Add("/f" + std::to_string(i));
  ASSERT_EQ(recent.Items().size(), TRecentFiles::kMaxItems);
  EXPECT_EQ(recent.Items().front(), "/f11");
  EXPECT_EQ(recent.Items().back(), "/f2");
  recent.Remove("/f5");
  EXPECT_EQ(recent.Items().size(), 9u);
  recent.Clear();
  EXPECT_TRUE(recent.Items().empty());
}

// Save writes the items newest first as RecentFile1, RecentFile2 and so on, and writes an empty
// value to every slot past the end of the list.
TEST(RecentFiles, StoredAndReadBackWhereClearedEntriesLeaveNothing) {
  TMemoryFormStorage store;
  TRecentFiles recent;
  for (const char* path : {"/c", "/b", "/a"}) recent.Add(path);
  recent.Save(store);
  EXPECT_EQ(store.ReadString("RecentFile1", "?"), "/a");
  EXPECT_EQ(store.ReadString("RecentFile4", "?"), "");

  TRecentFiles again;
  again.Load(store);
  EXPECT_EQ(again.Items(), (List{"/a", "/b", "/c"}));
  again.Remove("/b");
  again.Save(store);
  TRecentFiles third;
  third.Load(store);
  EXPECT_EQ(third.Items(), (List{"/a", "/c"}));

  // Values edited by hand: gaps and repeats are read past.
  store.WriteString("RecentFile1", "");
  // Load skips empty slots and paths it already has: the empty RecentFile1 is passed over, "/c" is
  // read from RecentFile2, and the same "/c" in RecentFile5 is dropped as a repeat.
  store.WriteString("RecentFile5", "/c");
  third.Load(store);
  EXPECT_EQ(third.Items(), (List{"/c"}));
}

}  // namespace
}  // namespace velnor
