// The update list: validity check, choice of the offered entry, sources, change history.
#include <gtest/gtest.h>

#include <cstdlib>

#include "UpdateTestServers.h"
#include "settings/uFunc.h"
#include "support/TestSupport.h"
#include "update/uUpdateList.h"

namespace velnor {
namespace {

using test::TestUpdateContext;

// One <update> element: its version plus raw attribute text pasted into the opening tag.
struct Entry {
  std::string version;
  std::string attributes;  // e.g. last="true" testlevel="1"
};

std::string ListXml(const std::vector<Entry>& entries) {
  // The header comment supplies the "Velnor" marker that the list validity check needs next to
  // "<updates>".
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Velnor -->\n<updates>";
  for (const auto& e : entries) {
    xml += "<update " + e.attributes + "><version>" + e.version +
           "</version><sources><source lang=\"cs\" sha1=\"x\" size=\"1\">http://h/" + e.version +
           "</source></sources></update>";
  }
  return xml + "</updates>";
}

struct ChoiceCase {
  const char* name;
  std::vector<Entry> entries;
  std::string testMode;
  // An empty expected value means GetUpdate must return null.
  std::string expected;  // empty: nothing chosen
};

// gtest prints a parameter through PrintTo; printing only the name keeps failure output short.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdateChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(UpdateChoice, PicksTheOfferedEntry) {
  const ChoiceCase& c = GetParam();
  auto context = std::make_shared<TestUpdateContext>();
  context->testMode = c.testMode;
  // The list is parsed from unsigned text handed straight to the constructor.
  TISDocUpdateList list(context, ListXml(c.entries), "cs");
  IISDocUpdateInfoPtr update = list.GetUpdate();
  if (c.expected.empty()) {
    EXPECT_EQ(update, nullptr);
  } else {
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetVersion(), c.expected);
    EXPECT_EQ(update->GetURL(), "http://h/" + c.expected);
  }
}

const std::string kTest = CFXTestMode::TestLevelUpdates;

// Cases in the table: the highest version wins under numeric comparison (2.0.10 beats 2.0.9). An
// entry marked last="true" ends the walk and is chosen even when a later entry is newer, and only
// the value "true" counts. A tie keeps the earlier entry, and "2.00.031" ties with 2.0.31. An
// empty testlevel does not make an entry a test entry. Without the switch, a test entry is
// skipped. With the switch, 2.0.1 is chosen in both switch cases, even over the later test entry
// 2.0.9 and the newer 2.0.20.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateChoice,
    ::testing::Values(
        ChoiceCase{"Newest", {{"2.0.29", ""}, {"2.0.31", ""}, {"2.0.30", ""}}, "", "2.0.31"},
        ChoiceCase{"LastWins",
                   {{"2.0.40", ""}, {"2.0.35", "last=\"true\""}, {"2.0.50", ""}},
                   "",
                   "2.0.35"},
        ChoiceCase{"FirstLast", {{"2.0.1", "last=\"true\""}, {"2.0.9", ""}}, "", "2.0.1"},
        ChoiceCase{"LastOnlyWhenTrue", {{"2.0.1", "last=\"yes\""}, {"2.0.9", ""}}, "", "2.0.9"},
        ChoiceCase{
            "TieKeepsEarlier", {{"2.0.31", "testlevel=\"\""}, {"2.00.031", ""}}, "", "2.0.31"},
        ChoiceCase{"NumericCompare", {{"2.0.9", ""}, {"2.0.10", ""}}, "", "2.0.10"},
        ChoiceCase{"TestEntryIgnoredWithoutSwitch",
                   {{"2.0.1", ""}, {"2.0.9", "testlevel=\"1\""}},
                   "",
                   "2.0.9"},
        ChoiceCase{
            "FirstTestEntryAtOnce", {{"2.0.1", "testlevel=\"1\""}, {"2.0.9", ""}}, kTest, "2.0.1"},
        ChoiceCase{"LaterTestEntryStopsWalk",
                   {{"2.0.1", ""}, {"2.0.9", "testlevel=\"1\""}, {"2.0.20", ""}},
                   kTest,
                   "2.0.1"},
        ChoiceCase{"Empty", {}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The cs size has blanks around 1234, and the en size is not a number; 2.0.39 is a testlevel 2
// entry with a description.
const char* kSourcesList =
    "<updates><!-- Velnor --><update><version>2.0.40</version>"
    "<description><cz>a\nb\n\nc</cz><en>English</en></description><sources>"
    "<source lang=\"cs\" sha1=\"CS==\" size=\" 1234 \">http://h/cs.exe</source>"
    "<source lang=\"en\" sha1=\"EN==\" sha256=\" EN256= \" size=\"x\">http://h/en.exe</source>"
    "</sources></update>"
    "<update testlevel=\"2\"><version>2.0.39</version><description><cz>t</cz></description>"
    "</update></updates>";

TEST(UpdateInfo, SourceFollowsInstallationLanguage) {
  struct Case {
    std::string language, url, sha1, sha256;
    std::int64_t size;
  };
  // Slovak has no source of its own and gets the cs one; en gets its own source with size "x" read
  // as 0 and sha256 trimmed to "EN256=".
  for (const Case& c : {Case{"sk", "http://h/cs.exe", "CS==", "", 1234},
                        Case{"en", "http://h/en.exe", "EN==", "EN256=", 0},
                        Case{"cs", "http://h/cs.exe", "CS==", "", 1234}}) {
    SCOPED_TRACE(c.language);
    TISDocUpdateList list(std::make_shared<TestUpdateContext>(), kSourcesList, c.language);
    IISDocUpdateInfoPtr update = list.GetUpdate();
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetURL(), c.url);
    EXPECT_EQ(update->GetSHA1(), c.sha1);
    EXPECT_EQ(update->GetSHA256(), c.sha256);
    EXPECT_EQ(update->GetSize(), c.size);
    // The count covers every source of the entry, whatever the language.
    EXPECT_EQ(update->GetSourceCount(), 2);
  }
}

TEST(UpdateInfo, EntryWithoutSourcesYieldsEmptyValues) {
  auto context = std::make_shared<TestUpdateContext>();
  context->testMode = kTest;
  // The test mode lets the bare test entry be chosen; the "Velnor" text after it is there only as
  // the validity marker.
  TISDocUpdateList list(context, "<updates><update testlevel=\"1\"/>Velnor</updates>", "cs");
  IISDocUpdateInfoPtr update = list.GetUpdate();
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->GetVersion(), "");
  EXPECT_EQ(update->GetURL(), "");
  EXPECT_EQ(update->GetSize(), 0);
  EXPECT_EQ(update->GetSHA256(), "");
  EXPECT_EQ(update->GetSourceCount(), 0);
  EXPECT_EQ(update->GetTestLevel(), "1");
}

TEST(UpdateHistory, ListsDescriptionLinesAndHidesTestEntriesOutsideTestMode) {
  auto context = std::make_shared<TestUpdateContext>();
  TISDocUpdateList list(context, kSourcesList, "cs");
  std::vector<std::string> lines = {"old"};
  // FillHistory replaces the vector's contents; the "old" line is gone.
  list.FillHistory(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"Popis změn verze 2.0.40:", "a", "b", "", "c", " "}));

  context->testMode = "99";
  list.FillHistory(lines);
  // The test mode adds the 2.0.39 entry's three lines after the first six, making 9.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[6], "Popis změn verze 2.0.39:");
  EXPECT_EQ(lines[7], "t");
}

TEST(UpdateHistory, EmptyDownloadGivesNoHistory) {
  // Empty text raises no exception and gives neither a history nor an offer.
  TISDocUpdateList list(std::make_shared<TestUpdateContext>(), "", "cs");
  std::vector<std::string> lines = {"old"};
  list.FillHistory(lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(list.GetUpdate(), nullptr);
}

// The exception text is three fixed \r\n-ended lines followed by the foreign content itself.
TEST(UpdateListFile, RejectsForeignContentWithFourLines) {
  const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
  try {
    TISDocUpdateList list(std::make_shared<TestUpdateContext>(), page, "cs");
    FAIL() << "accepted a foreign page";
  } catch (const EISDocUpdate& e) {
    EXPECT_EQ(std::string(e.what()),
              "Pravděpodobně se soubor nepodařilo stáhnout.\r\n"
              "Stažený soubor neodpovídá požadovanému formátu.\r\n"
              "Obsah staženého souboru:\r\n" +
                  page);
  }
}

TEST(UpdateListFile, ValidityNeedsBothMarkers) {
  test::TempDir dir;
  TISDocCustomUpdateList list(std::make_shared<TestUpdateContext>());
  struct Case {
    std::string content;
    bool valid;
  };
  for (const Case& c : {Case{"<updates>Velnor</updates>", true},
                        Case{"<updates version=\"1\">Velnor</updates>", false},
                        Case{"<updates></updates>", false}, Case{"<UPDATES>Velnor", false}}) {
    test::WriteFile(dir.File("list.xml"), c.content);
    EXPECT_EQ(list.IsValidFile(dir.File("list.xml"), false), c.valid) << c.content;
  }
  EXPECT_FALSE(list.IsValidFile(dir.File("missing.xml"), false));
  // With the second argument true, a missing file raises instead of returning false.
  EXPECT_THROW(list.IsValidFile(dir.File("missing.xml"), true), EISDocUpdate);
}

TEST(UpdateListFile, LoadingMissingFileLeavesListEmpty_ParseErrorRaises) {
  test::TempDir dir;
  TISDocCustomUpdateList list(std::make_shared<TestUpdateContext>());
  // A missing file leaves the list unloaded without an exception, even with the second argument
  // true.
  list.LoadFromFile(dir.File("missing.xml"), true);
  EXPECT_FALSE(list.Loaded());

  test::WriteFile(dir.File("broken.xml"), "<updates>Velnor<update></updates>");
  // A parse error raises, and the file is deleted even after the failure.
  EXPECT_THROW(list.LoadFromFile(dir.File("broken.xml"), true), EISDocUpdate);
  EXPECT_FALSE(CFXFileUtils::FileExists(dir.File("broken.xml"))) << "deleted after a failure too";
}

TEST(UpdateAddress, BaseSettingAndPathsJoinWithOneSlash) {
  // Blanks are trimmed and a trailing slash on the base is merged, so exactly one slash separates
  // base and path.
  EXPECT_EQ(UpdateServerURL("https://u.example/", kUpdateListPath),
            "https://u.example/velnor/updatemsi.xml");
  EXPECT_EQ(UpdateServerURL(" http://h:8080 ", kOpenDocumentNotificationPath),
            "http://h:8080/velnor/index.php?id=update&version=0F.0F.0F");
  // Without storage, and with the environment variable unset, the default base is used.
  EXPECT_EQ(UpdateBaseURL(nullptr), kDefaultUpdateBaseURL);
  EXPECT_EQ(std::string(kDefaultUpdateBaseURL).rfind("https://", 0), 0u);
  TMemoryFormStorage storage;
  EXPECT_EQ(UpdateBaseURL(&storage), kDefaultUpdateBaseURL);
  setenv(kUpdateBaseURLVariable, " http://127.0.0.1:9/ ", 1);
  // The environment value, trimmed, is used only when the setting is absent.
  EXPECT_EQ(UpdateBaseURL(&storage), "http://127.0.0.1:9/") << "the environment when not set";
  storage.WriteString(kUpdateBaseURLSetting, "http://mirror.local/");
  // A stored setting comes before the environment variable.
  EXPECT_EQ(UpdateBaseURL(&storage), "http://mirror.local/") << "the setting first";
  unsetenv(kUpdateBaseURLVariable);
}

}  // namespace
}  // namespace velnor
