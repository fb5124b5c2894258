/*
 * Tests TISDocValidMessages, the list of validation messages, and the error log it writes. The
 * list keeps each message's kind, text, document path and versions, and renders it as one XML
 * record. Reports come from GetLastLogXML and GetLogXML. Unless writing is switched off, a report
 * adds a record to the log file through MergeLog: one per Clear, newest first and cut to a size
 * limit. ErrorLogTest gives each test a TestContext whose storage points the log setting at a file
 * in a temporary folder. Further tests cover warnings that are shown but never logged, where
 * relative log names resolve, an unwritable log reported once through the problem handler, error
 * previews and the language-specific stylesheet.
 */
#include "core/uErrors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/XmlService.h"
#include "core/uExceptions.h"
#include "core/uXMLUtils.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "settings/uUserFiles.h"
#include "support/TestSupport.h"

namespace velnor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TestContext;

// Reports and log files are compared byte for byte with this header and kFooter, both with CRLF
// line ends.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<Velnor version=\"2.0.31\" supportedversion=\"6.0.2, 6.0.1, 6.0, 5.3.1, 5.3, 5.2.3, 5.2.2, "
    "5.2.1, 5.2, 5.1, 5.0\">\r\n";
const std::string kFooter = "</Velnor>\r\n";
using test::LogRecord;

// Takes the first record's Date text, so expected records reuse the timestamp the list stamped
// instead of predicting the clock; empty when there is no Date.
std::string DateOf(const std::string& record) {
  std::smatch m;
  const std::regex date("<Date>([^<]*)</Date>");
  return std::regex_search(record, m, date) ? m[1].str() : std::string();
}

TEST(ValidMessages, KeepsMessagesKindsAndTexts) {
  TISDocValidMessages list;
  // Add returns the new zero-based index. Stored text turns angle brackets into braces, so <b>
  // becomes {b}, while & stays raw until written as XML.
  EXPECT_EQ(list.Add(0, "a <b>tag</b> & more", "/x/a.isdoc", "5.2"), 0);
  EXPECT_EQ(list.Add(57, "second", "/x/b.isdoc", ""), 1);
  EXPECT_EQ(list.Add(3, "third", "", ""), 2);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetText(0), "a {b}tag{/b} & more");
  EXPECT_EQ(list.GetItem(0), list.GetText(0));
  EXPECT_EQ(list.GetKind(1), 57);
  // Out-of-range indexes give kind -1 and empty text rather than throwing.
  EXPECT_EQ(list.GetKind(-1), -1);
  EXPECT_EQ(list.GetKind(3), -1);
  EXPECT_EQ(list.GetText(3), "");
  EXPECT_EQ(list.GetText(-1), "");
  EXPECT_EQ(list.GetMaxKind(), 57);
  EXPECT_EQ(list.MaxKindValue(), 57);
  EXPECT_EQ(list.GetLastText(), "third");
  // Every message is stamped with the program version from kHeader's version attribute and the
  // supported version list.
  EXPECT_EQ(list.Item(0).ProgramVersion, "2.0.31");
  EXPECT_EQ(list.Item(0).SupportedVersions, SupportedVersionsText());
  EXPECT_EQ(list.Item(0).DocumentVersion, "5.2");
  EXPECT_EQ(list.KindFromByte(200), 200);
  std::string hook = "x";
  // GetHTML empties the string passed to it.
  list.GetHTML(hook);
  EXPECT_EQ(hook, "");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetMaxKind(), 0);
  EXPECT_EQ(list.GetLastText(), "");
}

TEST(ValidMessages, RecordLayout) {
  // RecordXML splits text at CRLF, LF or CR and keeps inner blank lines. The date fields are
  // unpadded, so the time reads 7:8:9.
  TISDocValidMessage message(4, "first\r\n\r\nthird <x>", "/d/a.isdoc", "5.3");
  message.Date = EncodeDate(2026, 3, 5) + EncodeTime(7, 8, 9, 0);
  EXPECT_EQ(TISDocValidMessages::RecordXML(message),
            LogRecord("5.3.2026 7:8:9", "/d/a.isdoc", "5.3", {"first", "", "third {x}"}));

  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {{"", {}},
               {"one", {"one"}},
               {"one\r\n", {"one"}},
               {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
               {"R&D <100%>", {"R&amp;D {100%}"}}};
  for (const Case& c : cases) {
    TISDocValidMessage m(0, c.text, "R&D/<a>.isdoc", "");
    m.Date = EncodeDate(2026, 12, 31) + EncodeTime(23, 59, 58, 0);
    EXPECT_EQ(TISDocValidMessages::RecordXML(m),
              LogRecord("31.12.2026 23:59:58", "R&amp;D/&lt;a&gt;.isdoc", "", c.lines))
        << c.text;
  }
}

// dir is declared before context, so the context is destroyed while its folder still exists.
class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context = TestContext::Create();
    logPath = dir.File("log.xml");
    context->storage->WriteString("AllowWriteErrorLogFileName", logPath);
  }
  TISDocValidMessages& List() { return *context->messages; }

  TempDir dir;
  std::shared_ptr<TestContext> context;
  std::string logPath;
};

TEST_F(ErrorLogTest, LastLogReportIsAppendedOncePerClearNewestFirst) {
  // An empty list reports header and footer only and creates no log file.
  EXPECT_EQ(List().GetLastLogXML(), kHeader + kFooter);
  EXPECT_FALSE(test::FileExists(logPath)) << "an empty list writes no record";

  List().Add(0, "first\r\nline two", "/a.isdoc", "5.2");
  const std::string report = List().GetLastLogXML();
  const std::string first = LogRecord(DateOf(report), "/a.isdoc", "5.2", {"first", "line two"});
  EXPECT_EQ(report, kHeader + first + kFooter);
  EXPECT_EQ(test::ReadFile(logPath), kHeader + first + kFooter);

  // Further reports and Adds before the next Clear leave the file alone, so later is never
  // written.
  List().GetLastLogXML();
  List().Add(0, "later", "/a.isdoc", "5.2");
  List().GetLogXML();
  EXPECT_EQ(test::ReadFile(logPath), kHeader + first + kFooter) << "one record between two clears";

  List().Clear();
  List().Add(12, "second <doc>", "/b.isdoc", "");
  const std::string second =
      LogRecord(DateOf(List().GetLastLogXML()), "/b.isdoc", "", {"second {doc}"});
  // The record made after Clear goes in front of the older one, and the file still parses as XML.
  EXPECT_EQ(test::ReadFile(logPath), kHeader + second + first + kFooter);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.xml"}) << "no temporary file is left behind";

  xml::DocumentPtr parsed = xml::Document::create();
  EXPECT_TRUE(parsed->load(logPath)) << parsed->parseError().reason;
}

TEST_F(ErrorLogTest, FullLogXmlLogsTheFirstRecordOnly) {
  List().Add(0, "one", "/a.isdoc", "");
  List().Add(0, "two", "/a.isdoc", "");
  // The returned report holds both messages, but the log gets a record for the first one only.
  const std::string xml = List().GetLogXML();
  EXPECT_EQ(xml.find(kHeader), 0u);
  EXPECT_NE(xml.find("<Text>two</Text>"), std::string::npos);
  const std::string log = test::ReadFile(logPath);
  EXPECT_NE(log.find("<Text>one</Text>"), std::string::npos);
  EXPECT_EQ(log.find("<Text>two</Text>"), std::string::npos);
}

// Warnings judge nothing: no MaxKind, no log record; a report ending in them shows them all,
// and a finding after them is shown and logged as ever.
TEST_F(ErrorLogTest, WarningsAreShownTogetherAndNeverLogged) {
  // Warnings leave GetMaxKind at 0. IsWarning takes a zero-based index, so 1 is the second warning
  // and 2 is out of range.
  List().AddWarning("not PDF/A-3", "/a-isdoc.pdf", "");
  List().AddWarning("level B", "/a-isdoc.pdf", "");
  EXPECT_EQ(List().GetMaxKind(), 0);
  EXPECT_TRUE(List().IsWarning(1));
  EXPECT_FALSE(List().IsWarning(2));
  const std::string report = List().GetLastLogXML();
  EXPECT_NE(report.find("<Text>not PDF/A-3</Text>"), std::string::npos);
  EXPECT_NE(report.find("<Text>level B</Text>"), std::string::npos);
  EXPECT_FALSE(test::FileExists(logPath));

  // A finding after the warnings raises the max kind, appears alone in the last report and is
  // logged.
  List().Add(7, "schema failure", "/a-isdoc.pdf", "6.0.2");
  EXPECT_FALSE(List().IsWarning(2));
  EXPECT_EQ(List().GetMaxKind(), 7);
  EXPECT_EQ(List().GetLastLogXML().find("level B"), std::string::npos);
  EXPECT_NE(test::ReadFile(logPath).find("<Text>schema failure</Text>"), std::string::npos);
}

TEST_F(ErrorLogTest, WritingSwitchedOffTouchesNothing) {
  // With writing off, not even the folder or an empty log is created.
  context->storage->WriteBoolean("AllowWriteErrorLog", false);
  List().Add(0, "x", "/a.isdoc", "");
  List().GetLastLogXML();
  EXPECT_TRUE(dir.List().empty());
}

TEST_F(ErrorLogTest, GarbageLogIsReplacedByAWellFormedOne) {
  // A log that cannot be parsed is replaced, so the file ends up equal to this report.
  test::WriteFile(logPath, "not a log at all");
  List().Add(0, "x", "/a.isdoc", "");
  const std::string report = List().GetLastLogXML();
  EXPECT_EQ(test::ReadFile(logPath), report);
}

TEST_F(ErrorLogTest, RelativeNamesLieInTheUsersStateFolder) {
  // The program's own folder may be read-only (a package's /usr/bin): nothing is written there.
  test::ScopedEnv home("HOME", dir.File("home"));
  struct Case {
    const char* stateHome;
    const char* setting;
    std::string expected;
  } cases[] = {
      {"", "", dir.File("home/.local/state/Velnor/ISDOCLog.xml")},
      {"relative/ignored", "errors.xml", dir.File("home/.local/state/Velnor/errors.xml")},
      {"STATE", "", dir.File("state/Velnor/ISDOCLog.xml")},
      {"STATE", "sub/errors.xml", dir.File("state/Velnor/sub/errors.xml")},
  };
  for (const Case& c : cases) {
    // STATE is swapped for an absolute folder inside dir.
    const std::string state = std::string(c.stateHome) == "STATE" ? dir.File("state") : c.stateHome;
    test::ScopedEnv xdg("XDG_STATE_HOME", state);
    context->storage->WriteString("AllowWriteErrorLogFileName", c.setting);
    // LogFileName creates the file with header and footer plus any missing folders; a new folder
    // gets owner-only permissions.
    EXPECT_EQ(List().LogFileName(), c.expected) << c.setting;
    EXPECT_EQ(test::ReadFile(c.expected), kHeader + kFooter) << "created with its folders";
  }
  EXPECT_EQ(fs::status(dir.File("home/.local/state/Velnor")).permissions() & fs::perms::all,
            fs::perms::owner_all)
      << "a new folder is the user's alone";
}

TEST_F(ErrorLogTest, ALogThatCannotBeWrittenIsReportedOnceAndHidesNothing) {
  std::vector<std::pair<std::string, std::string>> problems;
  SetProblemHandler([&](const std::string& text, const std::string& details) {
    problems.emplace_back(text, details);
  });
  // The log's folder is a regular file, so the folder cannot be created and every write fails.
  test::WriteFile(dir.File("plain"), "a file, not a folder");
  const std::string unwritable = dir.File("plain/log.xml");
  context->storage->WriteString("AllowWriteErrorLogFileName", unwritable);

  List().Add(0, "finding", "/a.isdoc", "5.2");
  const std::string report = List().GetLastLogXML();
  // The report still carries the record, and across both Clears the handler hears about the
  // failure only once.
  EXPECT_EQ(report, kHeader + LogRecord(DateOf(report), "/a.isdoc", "5.2", {"finding"}) + kFooter);
  List().Clear();
  List().Add(0, "another", "/b.isdoc", "5.2");
  EXPECT_NE(List().GetLastLogXML().find("another"), std::string::npos);
  SetProblemHandler(nullptr);

  ASSERT_EQ(problems.size(), 1u) << "told once";
  // The shown text is the translated message plus the path; the raw filesystem error goes only
  // into the details.
  EXPECT_NE(problems[0].first.find(Translate("Záznam do protokolu chyb se nepodařilo uložit.")),
            std::string::npos);
  EXPECT_NE(problems[0].first.find(dir.File("plain")), std::string::npos) << "names the path";
  EXPECT_EQ(problems[0].first.find("filesystem error"), std::string::npos);
  EXPECT_NE(problems[0].second.find("filesystem error"), std::string::npos)
      << "the technical text is in the details";

  // Control: a writable log takes the record and nothing is reported.
  context->storage->WriteString("AllowWriteErrorLogFileName", logPath);
  List().Clear();
  List().Add(0, "kept", "/c.isdoc", "5.2");
  List().GetLastLogXML();
  EXPECT_NE(test::ReadFile(logPath).find("kept"), std::string::npos);
  EXPECT_EQ(problems.size(), 1u);
}

TEST(ErrorLog, MergeCutsTheOldestRecordsToWholeRecords) {
  auto record = [](int i) {
    char document[16];
    // Five-digit names give every record the same size, so the cut must fall on a multiple of
    // recordSize.
    snprintf(document, sizeof document, "/d%05d", i);  // equal sizes make the cut checkable
    return LogRecord("1.1.2026 0:0:0", document, "", {std::string(1000, 'x')});
  };
  const size_t recordSize = record(0).size();
  std::string records;
  // Five records more than fit under kMaxLogSize, written newest first as in a real log.
  const int count = static_cast<int>(TISDocValidMessages::kMaxLogSize / recordSize) + 5;
  for (int i = count; i > 0; --i) records += record(i);  // newest (highest) first
  const std::string merged =
      TISDocValidMessages::MergeLog(kHeader + records + kFooter, record(count + 1));

  // The new record comes right after the header, followed by the newest old one.
  ASSERT_EQ(merged.find(kHeader + record(count + 1) + record(count)), 0u);
  const std::string kept = merged.substr(
      kHeader.size() + recordSize, merged.size() - kHeader.size() - recordSize - kFooter.size());
  // The old records kept form a whole-record prefix of the old log, at most kMaxLogSize+1 bytes,
  // and one more record would exceed that.
  EXPECT_LE(kept.size(), TISDocValidMessages::kMaxLogSize + 1);
  EXPECT_EQ(kept.size() % recordSize, 0u) << "only whole records remain";
  EXPECT_EQ(kept, records.substr(0, kept.size()));
  EXPECT_GT(kept.size() + recordSize, TISDocValidMessages::kMaxLogSize + 1)
      << "no more is cut than needed";
  EXPECT_EQ(merged.substr(merged.size() - kFooter.size()), kFooter);

  // Below the limit nothing is dropped.
  EXPECT_EQ(TISDocValidMessages::MergeLog(kHeader + record(1) + kFooter, record(2)),
            kHeader + record(2) + record(1) + kFooter);
  // A single record larger than the limit leaves the newest record alone.
  const std::string huge = LogRecord("1.1.2026 0:0:0", "/big", "", {std::string(2 * 1048576, 'y')});
  // One old record over the limit is dropped whole, so only the new one remains.
  EXPECT_EQ(TISDocValidMessages::MergeLog(kHeader + huge + kFooter, record(2)),
            kHeader + record(2) + kFooter);
  // A log with no records, or no root end tag line.
  EXPECT_EQ(TISDocValidMessages::MergeLog("", record(1)), kHeader + record(1) + kFooter);
  EXPECT_EQ(TISDocValidMessages::MergeLog(kHeader + record(1) + "</Velnor>", record(2)),
            kHeader + record(2) + record(1) + kFooter);
}

TEST_F(ErrorLogTest, OversizedLogIsCutWhenTheNextRecordIsAdded) {
  std::string records;
  for (int i = 0; i < 1200; ++i)
    records +=
        LogRecord("1.1.2026 0:0:0", "/old" + std::to_string(i), "", {std::string(1000, 'o')});
  test::WriteFile(logPath, kHeader + records + kFooter);
  // One report merges the new record and cuts the oldest ones: the test expects /old0, first in
  // the file, to stay and /old1199 to go, with the result still well-formed.
  List().Add(0, "new", "/new.isdoc", "");
  List().GetLastLogXML();
  const std::string log = test::ReadFile(logPath);
  EXPECT_LE(log.size(), TISDocValidMessages::kMaxLogSize + 2000);
  EXPECT_NE(log.find("<Document>/new.isdoc</Document>"), std::string::npos);
  EXPECT_NE(log.find("<Document>/old0</Document>"), std::string::npos);
  EXPECT_EQ(log.find("<Document>/old1199</Document>"), std::string::npos);
  xml::DocumentPtr parsed = xml::Document::create();
  EXPECT_TRUE(parsed->load(logPath)) << parsed->parseError().reason;
}

TEST(ValidMessages, ErrorPreviewGoesThroughTheContext) {
  auto context = TestContext::Create();
  TISDocValidMessages& list = *context->messages;
  // Previews go through the context's counter; with true, the preview is counted and EAbort
  // follows.
  list.ShowErrorPreview(false);
  EXPECT_EQ(context->errorPreviews, 1);
  EXPECT_THROW(list.ShowErrorPreview(true), EAbort);
  EXPECT_EQ(context->errorPreviews, 2);
  int parent = 0;
  list.ShowErrorPreviewIn(false, &parent);
  // Only the call with a parent is counted in errorPreviewsIn.
  list.ShowErrorPreviewIn(false, nullptr);
  EXPECT_EQ(context->errorPreviewsIn, 1);
  EXPECT_THROW(list.ShowErrorPreviewIn(true, &parent), EAbort);
}

TEST(ValidMessages, LogStylesheetFollowsTheLanguage) {
  test::ScopedEnv templates("VELNOR_TEMPLATES_DIR", "/tpl");
  TISDocValidMessages list;
  // The name is the templates folder, buglog_, the current language and .xsl.
  EXPECT_EQ(list.GetLogStylesheet(), "/tpl/buglog_" + CurrentLanguage() + ".xsl");
}

}  // namespace
}  // namespace velnor
