// The desktop's recently used list: a new list, an entry added beside those of other
// programs, the same file again, and a list that is no bookmark file.
#include <gtest/gtest.h>

#include "settings/uDesktopRecent.h"
#include "support/TestSupport.h"

namespace velnor::test {
namespace {

// Resumes each search one character past the previous hit, so overlapping matches are counted too.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(DesktopRecent, FileUriEncodesWhatAUriMayNotHold) {
  // The blank becomes %20, # becomes %23, and the non-ASCII letter becomes its two UTF-8 bytes,
  // each percent-encoded; slashes stay.
  EXPECT_EQ(FileUri("/home/jana/Faktury/FV 1#ř.isdoc"), "file:///home/jana/Faktury/FV%201%23%C5%99.isdoc");
}

TEST(DesktopRecent, EntriesAddedKeptAndCounted) {
  TempDir dir;
  const std::string list = dir.File("share/recently-used.xbel");
  // The last argument is a Unix time; the check below expects it written as UTC with six
  // fractional digits.
  ASSERT_TRUE(AddToDesktopRecentFiles(list, "/d/a b.isdoc", "application/x-isdoc", "Velnor", "velnor", 1700000000));
  std::string text = ReadFile(list);
  EXPECT_NE(text.find("href=\"file:///d/a%20b.isdoc\""), std::string::npos) << text;
  EXPECT_NE(text.find("<mime:mime-type type=\"application/x-isdoc\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find("name=\"Velnor\" exec=\"'velnor %u'\""), std::string::npos) << text;
  EXPECT_NE(text.find("count=\"1\""), std::string::npos);
  EXPECT_NE(text.find("added=\"2023-11-14T22:13:20.000000Z\""), std::string::npos) << text;

  // Another program's list with an entry of its own and one for our file.
  WriteFile(list,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
            "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "<bookmark href=\"file:///x/photo.png\" added=\"2020-01-01T00:00:00Z\" modified=\"2020-01-01T00:00:00Z\" "
            "visited=\"2020-01-01T00:00:00Z\"><info><metadata owner=\"http://freedesktop.org\">"
            "<mime:mime-type type=\"image/png\"/><bookmark:applications><bookmark:application name=\"Viewer\" "
            "exec=\"'viewer %u'\" modified=\"2020-01-01T00:00:00Z\" count=\"4\"/></bookmark:applications>"
            "</metadata></info></bookmark>\n"
            "<bookmark href=\"file:///d/a%20b.isdoc\" added=\"2020-01-01T00:00:00Z\" modified=\"2020-01-01T00:00:00Z\" "
            "visited=\"2020-01-01T00:00:00Z\"><info><metadata owner=\"http://freedesktop.org\">"
            "<mime:mime-type type=\"application/x-isdoc\"/><bookmark:applications><bookmark:application "
            "name=\"Velnor\" exec=\"'velnor %u'\" modified=\"2020-01-01T00:00:00Z\" count=\"2\"/>"
            "</bookmark:applications></metadata></info></bookmark>\n</xbel>\n");
  // Re-adding a file already listed must update its entry, not append a second one: its count goes
  // from 2 to 3 and no extra bookmark appears.
  ASSERT_TRUE(AddToDesktopRecentFiles(list, "/d/a b.isdoc", "application/x-isdoc", "Velnor", "velnor", 1700000000));
  // A new file adds a third bookmark, and the other program's entry keeps its count of 4.
  ASSERT_TRUE(AddToDesktopRecentFiles(list, "/d/c.isdocx", "application/x-isdocx", "Velnor", "velnor", 1700000000));
  text = ReadFile(list);
  EXPECT_EQ(Count(text, "<bookmark "), 3u) << text;
  EXPECT_NE(text.find("count=\"4\""), std::string::npos) << "other programs' entries stay";
  EXPECT_NE(text.find("count=\"3\""), std::string::npos) << text;
  // The entry keeps its original added value, while modified takes the new time.
  EXPECT_NE(text.find("added=\"2020-01-01T00:00:00Z\" modified=\"2023-11-14T22:13:20.000000Z\""), std::string::npos)
      << text;
}

TEST(DesktopRecent, ListThatIsNoBookmarkFileIsLeftAlone) {
  TempDir dir;
  const std::string list = dir.File("recently-used.xbel");
  // One list is cut off mid-element and the other has a foreign root. The call reports false, and
  // the file's bytes must stay exactly as they were.
  for (const std::string& content : {std::string("<xbel><bookmark"), std::string("<html/>")}) {
    WriteFile(list, content);
    EXPECT_FALSE(AddToDesktopRecentFiles(list, "/d/a.isdoc", "application/x-isdoc", "Velnor", "velnor", 0));
    EXPECT_EQ(ReadFile(list), content);
  }
}

TEST(DesktopRecent, PathFollowsTheDataHome) {
  ScopedEnv data("XDG_DATA_HOME", "/srv/data");
  // An absolute XDG_DATA_HOME is used as the data home as it stands.
  EXPECT_EQ(DesktopRecentFilesPath(), "/srv/data/recently-used.xbel");
  ScopedEnv relative("XDG_DATA_HOME", "relative");
  ScopedEnv home("HOME", "/home/jana");
  // A relative XDG_DATA_HOME is ignored, following the XDG base-directory rule, and the path falls
  // back to $HOME/.local/share.
  EXPECT_EQ(DesktopRecentFilesPath(), "/home/jana/.local/share/recently-used.xbel");
}

}  // namespace
}  // namespace velnor::test
