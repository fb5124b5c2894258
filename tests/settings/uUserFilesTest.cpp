// The user's folders and the texts a user sees for failures.
#include "settings/uUserFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "core/uExceptions.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

namespace fs = std::filesystem;

// The state folder is XDG_STATE_HOME or HOME/.local/state, and the cache folder XDG_CACHE_HOME or
// HOME/.cache, each with Velnor appended. An empty or relative variable falls back to the home
// path. The inner block's ScopedEnv values are put back when it ends.
TEST(UserFolders, FollowTheBaseDirectoriesAndNeverTheProgramsFolder) {
  test::ScopedEnv home("HOME", "/home/anna");
  {
    test::ScopedEnv state("XDG_STATE_HOME", "");
    test::ScopedEnv cache("XDG_CACHE_HOME", "not/absolute");
    EXPECT_EQ(UserStateFolder(), "/home/anna/.local/state/Velnor");
    EXPECT_EQ(UserCacheFolder(), "/home/anna/.cache/Velnor");
  }
  test::ScopedEnv state("XDG_STATE_HOME", "/s");
  test::ScopedEnv cache("XDG_CACHE_HOME", "/c");
  EXPECT_EQ(UserStateFolder(), "/s/Velnor");
  EXPECT_EQ(UserCacheFolder(), "/c/Velnor");
  // With both HOME and XDG_STATE_HOME empty the result is an empty string, so callers must handle
  // having no folder.
  test::ScopedEnv noHome("HOME", "");
  test::ScopedEnv noState("XDG_STATE_HOME", "");
  EXPECT_EQ(UserStateFolder(), "") << "no home, no folder: never the current directory";
}

// MakeUserFolder creates missing parents too and succeeds when the folder already exists. It fails
// on an empty path or when a file stands in the path.
TEST(UserFolders, MakeUserFolderCreatesPrivateParentsAndFailsOnAFile) {
  test::TempDir dir;
  EXPECT_TRUE(MakeUserFolder(dir.File("a/b/c")));
  // Masking with perms::all compares only the permission bits, which must be owner-only.
  EXPECT_EQ(fs::status(dir.File("a/b")).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(MakeUserFolder(dir.File("a/b/c"))) << "an existing folder is fine";
  test::WriteFile(dir.File("file"), "x");
  EXPECT_FALSE(MakeUserFolder(dir.File("file/sub")));
  EXPECT_FALSE(MakeUserFolder(""));
}

// Library and system errors become a user text built from the error kind and the path. Their
// what() goes into details unchanged.
TEST(UserErrorText, LibraryAndSystemTextsGoToTheDetails) {
  using std::errc;
  const fs::filesystem_error writing("Cannot open the file for writing", fs::path("/usr/bin/x.xml"),
                                     std::make_error_code(errc::permission_denied));
  const fs::filesystem_error reading("Cannot open the file", fs::path("/d/a.isdoc"),
                                     std::make_error_code(errc::no_such_file_or_directory));
  const fs::filesystem_error folder("cannot create the folder", fs::path("/h/.local/state/Velnor"),
                                    std::make_error_code(errc::not_a_directory));
  const EXmlService xml("Stylesheet cannot be parsed: parser error");
  const std::runtime_error other("basic_string::_M_create");
  const std::bad_alloc memory;
  // A reference keeps each case's dynamic exception type, which UserErrorText needs in order to
  // tell the kinds apart.
  struct Case {
    const std::exception& error;
    const char* text;
  } cases[] = {
      {writing, "Soubor \"/usr/bin/x.xml\" nelze zapsat. Chybí oprávnění."},
      {reading, "Soubor \"/d/a.isdoc\" nelze přečíst. Soubor nebo složka neexistuje."},
      {folder, "Složku \"/h/.local/state/Velnor\" nelze vytvořit. V cestě je soubor místo složky."},
      {xml, "Data XML se nepodařilo zpracovat."},
      {other, "Došlo k neočekávané chybě."},
      {memory, "Pro tuto operaci nestačí paměť."},
  };
  for (const Case& c : cases) {
    std::string details;
    EXPECT_EQ(UserErrorText(c.error, &details), c.text);
    EXPECT_EQ(details, c.error.what());
  }
  // Control: the program's own texts are shown as they are, the silent abort not at all.
  std::string details = "stale";
  // The program's own EVelnor message is shown as it is, and details is emptied, replacing the
  // "stale" value.
  EXPECT_EQ(UserErrorText(EVelnor("Soubor nebyl nalezen"), &details), "Soubor nebyl nalezen");
  EXPECT_EQ(details, "");
  // EAbort gives an empty text, and details may be left out.
  EXPECT_EQ(UserErrorText(EAbort()), "");
}

}  // namespace
}  // namespace velnor
