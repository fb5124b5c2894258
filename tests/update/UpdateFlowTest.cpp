// Checks, downloads and notifications on worker threads, reported through a test loop.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <thread>

#include "UpdateTestServers.h"
#include "settings/uFunc.h"
#include "support/TestSupport.h"
#include "update/uUpdate.h"

namespace velnor {
namespace {

using test::RecordingUI;
using test::StartPythonServer;
using test::TestLoop;
using test::TestUpdateContext;

// Builds a one-entry list with a single cs source; the description "Velnor <version>" also
// supplies the "Velnor" marker that the list validity check looks for next to "<updates>".
std::string ListWith(const std::string& version, const std::string& url, const std::string& sha1,
                     std::int64_t size) {
  return "<?xml version=\"1.0\"?>\n<updates><update><version>" + version +
         "</version><description><cz>Velnor " + version +
         "</cz></description><sources>"
         "<source lang=\"cs\" sha1=\"" +
         sha1 + "\" size=\"" + std::to_string(size) + "\">" + url +
         "</source></sources></update></updates>";
}

// Each test gets its own temporary folder, a publisher, a Python HTTP server rooted at that
// folder, and a signed list offering 2.0.40 that points at setup.sh with its real digest.
class UpdateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The publisher is set up first, so its certificate is in the update data folder before any
    // list signed with the matching leaf is published.
    publisher_ = std::make_unique<test::TestPublisher>(dir_.File("data"));
    // The server serves files straight out of dir_ and logs requests to http.log, which the
    // notification test searches.
    server_ = StartPythonServer("http", {"--root", dir_.Path(), "--log", dir_.File("http.log")});
    context_->updateURL = server_->Address("http") + "/updatemsi.xml";
    // The installer is a shell script that only creates the "started" file; tests poll for that
    // file to learn whether the installer was launched. The single quotes keep a path containing
    // blanks as one argument.
    installer_ = "#!/bin/sh\necho started > '" + dir_.File("started") + "'\n";
    test::WriteFile(dir_.File("setup.sh"), installer_);
    // 2.0.40 has to be newer than the running program for NewerVersionOpensWizard to get a wizard.
    PublishList("2.0.40", "/setup.sh", FileSHA1Base64(dir_.File("setup.sh")));
  }

  // Declares the installer's own size unless told otherwise; signed by the publisher, so
  // that what it names may run whatever the channel.
  void PublishList(const std::string& version, const std::string& path, const std::string& sha1,
                   std::int64_t size = -1) {
    // A negative size means "use the script's length", so the declared size matches the served
    // setup.sh byte for byte.
    if (size < 0) size = static_cast<std::int64_t>(installer_.size());
    // This overwrites the served updatemsi.xml, so a call made inside a test replaces the offer
    // for every check that follows.
    test::WriteFile(dir_.File("updatemsi.xml"), test::SignedUpdateList(ListWith(
                                                    version, server_->Address("http") + path, sha1, size)));
  }

  // Parses the published file directly rather than fetching it, handing install tests the offered
  // cs entry without running a check.
  IISDocUpdateInfoPtr Offered() {
    TISDocUpdateList list(context_, test::ReadFile(dir_.File("updatemsi.xml")), "cs");
    return list.GetUpdate();
  }

  // Runs one check to its end.
  void RunCheck(TVelnorUpdate& update, bool interactive) {
    // Check only starts the work; Busy must already be true when it returns, which shows the rest
    // runs on a worker thread and reports back through the loop.
    update.Check(interactive);
    EXPECT_TRUE(update.Busy());
    // The worker's reports reach ui_ only when RunUntil runs them on this thread; ASSERT ends the
    // test if the loop times out first.
    ASSERT_TRUE(loop_->RunUntil([&] { return !update.Busy(); }));
  }

  // Members are destroyed in reverse order, so the server stops and the publisher resets the data
  // folder before the temporary folder goes away.
  test::TempDir dir_;
  std::unique_ptr<test::TestPublisher> publisher_;
  std::unique_ptr<test::ServerProcess> server_;
  // Shared with every update object; tests change updateURL and testMode between checks to steer
  // the next one.
  std::shared_ptr<TestUpdateContext> context_ = std::make_shared<TestUpdateContext>();
  // Tasks posted by worker threads wait here until the test thread calls RunUntil or Drain.
  std::shared_ptr<TestLoop> loop_ = std::make_shared<TestLoop>();
  std::shared_ptr<RecordingUI> ui_ = std::make_shared<RecordingUI>();
  std::string installer_;
};

TEST_F(UpdateFlow, NewerVersionOpensWizard) {
  TVelnorUpdate update(context_, loop_, ui_);
  update.SetInstallationLanguage("cs");
  RunCheck(update, false);
  ASSERT_EQ(ui_->wizards.size(), 1u);
  EXPECT_EQ(ui_->wizards[0]->GetVersion(), "2.0.40");
  EXPECT_TRUE(ui_->infos.empty());
  EXPECT_FALSE(update.Failed());
}

TEST_F(UpdateFlow, SameVersionIsOfferedOnlyToTesters) {
  // The offer is exactly the running version; the digest "x" is never checked because nothing gets
  // downloaded.
  PublishList(kProgramVersion, "/setup.sh", "x");
  TVelnorUpdate update(context_, loop_, ui_);
  update.SetInstallationLanguage("cs");
  RunCheck(update, false);
  // Silent and interactive checks differ only in what they report: silence for the first, a "no
  // new updates" notice for the second.
  EXPECT_TRUE(ui_->infos.empty()) << "a silent check says nothing";
  RunCheck(update, true);
  EXPECT_EQ(ui_->infos,
            std::vector<std::string>{"Aktualizace|Nejsou k dispozici žádné nové aktualizace"});
  EXPECT_TRUE(ui_->wizards.empty());

  // The same unchanged list opens the wizard once test-level updates are switched on, because the
  // next check reads the changed shared context.
  context_->testMode = CFXTestMode::TestLevelUpdates;
  RunCheck(update, false);
  EXPECT_EQ(ui_->wizards.size(), 1u);
}

TEST_F(UpdateFlow, FailingCheckIsShownOnlyWhenInteractive) {
  // Nothing listens on a free port, so the connection is refused and the check fails.
  context_->updateURL = "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/updatemsi.xml";
  TVelnorUpdate update(context_, loop_, ui_);
  update.SetInstallationLanguage("cs");
  RunCheck(update, false);
  EXPECT_TRUE(update.Failed());
  EXPECT_TRUE(ui_->errors.empty());
  EXPECT_TRUE(ui_->infos.empty());
  EXPECT_TRUE(ui_->wizards.empty());

  RunCheck(update, true);
  EXPECT_TRUE(update.Failed());
  ASSERT_EQ(ui_->errors.size(), 1u);
  // rfind with position 0 tests for a prefix; the error text continues with the transport's own
  // message.
  EXPECT_EQ(ui_->errors[0].rfind("Aktualizace|Při komunikaci došlo k chybě:\n", 0), 0u);
  EXPECT_TRUE(ui_->infos.empty()) << "no second message after the error";
}

TEST_F(UpdateFlow, LocalListUnderTestSwitch) {
  // The dead network address shows that under this test mode the list comes from the file named by
  // the environment variable.
  context_->updateURL = "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/unused.xml";
  context_->testMode = CFXTestMode::LocalUpdateList;
  setenv("VELNOR_LOCAL_UPDATE_LIST", dir_.File("updatemsi.xml").c_str(), 1);
  TVelnorUpdate update(context_, loop_, ui_);
  update.SetInstallationLanguage("cs");
  RunCheck(update, true);
  EXPECT_EQ(ui_->wizards.size(), 1u);

  // A missing local file is reported as an error rather than falling back to the network.
  setenv("VELNOR_LOCAL_UPDATE_LIST", dir_.File("missing.xml").c_str(), 1);
  RunCheck(update, true);
  EXPECT_EQ(ui_->errors.size(), 1u);
  unsetenv("VELNOR_LOCAL_UPDATE_LIST");
}

TEST_F(UpdateFlow, ErrorPageListFailsTheCheck) {
  // The server has no nothing.xml, so whatever body it sends is not a list and the check fails on
  // format.
  context_->updateURL = server_->Address("http") + "/nothing.xml";
  TVelnorUpdate update(context_, loop_, ui_);
  update.SetInstallationLanguage("cs");
  RunCheck(update, true);
  ASSERT_EQ(ui_->errors.size(), 1u);
  EXPECT_NE(ui_->errors[0].find("Stažený soubor neodpovídá požadovanému formátu."),
            std::string::npos);
}

TEST_F(UpdateFlow, InteractiveRequestDuringSilentCheckJoinsIt) {
  // The slow body keeps the first check busy long enough for the second Check call to arrive while
  // it still runs.
  context_->updateURL = server_->Address("http") + "/slow/20000";
  TVelnorUpdate update(context_, loop_, ui_);
  update.SetInstallationLanguage("cs");
  update.Check(false);
  // The interactive request joins the running check and turns it interactive instead of starting a
  // second one, so exactly one error is shown.
  update.Check(true);
  EXPECT_TRUE(update.Interactive());
  ASSERT_TRUE(loop_->RunUntil([&] { return !update.Busy(); }));
  EXPECT_EQ(ui_->errors.size(), 1u) << "the slow body is no list; the error is shown once";
}

TEST_F(UpdateFlow, ClosingDuringCheckCancelsAndJoins) {
  // Data arriving slowly, and a server that never answers: both end at the next event.
  for (const char* path : {"/slow/100000000", "/hang"}) {
    SCOPED_TRACE(path);
    context_->updateURL = server_->Address("http") + path;
    {
      TVelnorUpdate update(context_, loop_, ui_);
      update.SetInstallationLanguage("cs");
      update.Check(true);
      // The pause lets the worker connect and start waiting before the object goes out of scope.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Drain runs anything still queued; nothing may reach ui_ because the object that posted it is
    // gone.
    loop_->Drain();  // reports queued by the ended thread are dropped
    EXPECT_TRUE(ui_->errors.empty());
    EXPECT_TRUE(ui_->wizards.empty());
  }
}

TEST_F(UpdateFlow, VerifiedDownloadStartsInstallerAndClosesProgram) {
  // Uses the entry from the list that SetUp signed, with the real size and digest of setup.sh.
  TISDocUpdateInstall install(context_, Offered(), loop_, ui_);
  int progressReports = 0;
  install.SetOnProgress([&] { ++progressReports; });
  install.StartDownload(dir_.File("Set up"));  // the blank must survive the installer's start
  // InstallerPath is the target folder joined with the last segment of the source address, known
  // before any byte arrives.
  EXPECT_EQ(install.InstallerPath(), dir_.File("Set up") + "/setup.sh");
  ASSERT_TRUE(loop_->RunUntil([&] { return install.Finished(); }));
  EXPECT_FALSE(install.Failed());
  EXPECT_GT(progressReports, 0);
  EXPECT_GE(install.Received(), static_cast<std::int64_t>(installer_.size()));
  EXPECT_EQ(install.FinishText(),
            "Po kliknutí na tlačítko Dokončit bude spuštěna instalace nové verze programu.");
  EXPECT_EQ(test::ReadFile(install.InstallerPath()), installer_);

  // Finish succeeds only after a verified download; it asks ui_ once to close the program and
  // launches the installer asynchronously.
  ASSERT_TRUE(install.Finish());
  EXPECT_EQ(ui_->closeRequests, 1);
  // Polls for up to 100 × 50 ms = 5 s for the script to write its file.
  for (int i = 0; i < 100 && !CFXFileUtils::FileExists(dir_.File("started")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(CFXFileUtils::FileExists(dir_.File("started")));
}

TEST_F(UpdateFlow, DigestDifferingOnlyInLetterCaseIsRefused) {
  std::string sha1 = FileSHA1Base64(dir_.File("setup.sh"));
  // Flipping the case of every letter keeps the text valid Base64 but changes the bytes it decodes
  // to, so the comparison must be case-sensitive to refuse it.
  for (char& c : sha1)
    c = std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c);
  // Guards against a digest with no letters, which the flip would leave unchanged.
  ASSERT_NE(sha1, FileSHA1Base64(dir_.File("setup.sh")));
  PublishList("2.0.40", "/setup.sh", sha1);

  TISDocUpdateInstall install(context_, Offered(), loop_, ui_);
  install.StartDownload(dir_.File("Setup"));
  ASSERT_TRUE(loop_->RunUntil([&] { return install.Finished(); }));
  EXPECT_TRUE(install.Failed());
  EXPECT_EQ(install.FinishText(), "Nesouhlasí kontrolní součet aktualizace");
  EXPECT_FALSE(install.Finish());
  EXPECT_EQ(ui_->closeRequests, 0);
  // Allows the installer time to start if it were wrongly launched.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(CFXFileUtils::FileExists(dir_.File("started")));
}

TEST_F(UpdateFlow, CancelDuringDownloadStopsIt) {
  // The declared size equals the slow body's length, so the download is still running when it is
  // cancelled, not stopped for size.
  PublishList("2.0.40", "/slow/50000000", "x", 50000000);
  TISDocUpdateInstall install(context_, Offered(), loop_, ui_);
  install.StartDownload(dir_.File("Setup"));
  // Cancel is sent only once some data has arrived, so the transfer really is in progress.
  ASSERT_TRUE(loop_->RunUntil([&] { return install.Received() > 0; }));
  EXPECT_TRUE(install.Running());
  install.Cancel();
  ASSERT_TRUE(loop_->RunUntil([&] { return install.Finished(); }));
  EXPECT_TRUE(install.Cancelled());
  EXPECT_EQ(install.FinishText(), "Aktualizace programu byla přerušena");
  EXPECT_FALSE(install.Finish());
  // The partly written installer file is removed on cancel.
  EXPECT_FALSE(CFXFileUtils::FileExists(install.InstallerPath()));
}

TEST_F(UpdateFlow, FailedDownloadShowsTheError) {
  // The source address refuses connections, so the download fails before any digest can be
  // compared.
  test::WriteFile(
      dir_.File("updatemsi.xml"),
      test::SignedUpdateList(ListWith(
          "2.0.40", "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/s.exe", "x", 1)));
  TISDocUpdateInstall install(context_, Offered(), loop_, ui_);
  install.StartDownload(dir_.File("Setup"));
  ASSERT_TRUE(loop_->RunUntil([&] { return install.Finished(); }));
  EXPECT_TRUE(install.Failed());
  EXPECT_FALSE(install.FinishText().empty());
  // The text has to describe the transfer failure, not fall through to the checksum message.
  EXPECT_NE(install.FinishText(), "Nesouhlasí kontrolní součet aktualizace");
}

TEST_F(UpdateFlow, NotifyFetchesOnceAndSwallowsFailures) {
  TISDocUpdateCheck check(context_, loop_);
  // The test searches the server log right after Notify returns, so Notify is expected to have
  // made its request by then.
  check.Notify(UpdateServerURL(server_->Address("http"), kInstallNotificationPath));
  EXPECT_NE(
      test::ReadFile(dir_.File("http.log")).find("GET /velnor/index.php?id=install&version=2.0.31"),
      std::string::npos);
  // A refused connection, a server that never answers and a string that is not an address must all
  // return without throwing; the test passes just by getting to the end.
  check.Notify("http://127.0.0.1:" + std::to_string(test::FreePort()) + "/x");
  check.Notify(server_->Address("http") + "/hang");  // ends at the notification time limit
  check.Notify("no address");
}

TEST_F(UpdateFlow, InstallerLargerThanDeclaredIsStoppedAndRemoved) {
  // The server sends more than the list promised: not the installer the list describes.
  PublishList("2.0.40", "/slow/400000", "x", 100000);
  TISDocUpdateInstall install(context_, Offered(), loop_, ui_);
  install.StartDownload(dir_.File("Setup"));
  ASSERT_TRUE(loop_->RunUntil([&] { return install.Finished(); }));
  EXPECT_TRUE(install.Failed());
  EXPECT_FALSE(install.Cancelled());
  EXPECT_EQ(install.FinishText(),
            "Stahovaný instalační soubor je větší než velikost 100000 bajtů uvedená v seznamu "
            "aktualizací.");
  // Received under 200000 shows the transfer stopped well before the full 400000-byte body.
  EXPECT_LT(install.Received(), 200000) << "stopped once past the declared size";
  EXPECT_FALSE(CFXFileUtils::FileExists(install.InstallerPath())) << "no partial installer left";
  EXPECT_FALSE(install.Finish());
}

TEST_F(UpdateFlow, InstallerOfDeclaredSizeIsWrittenToItsFile) {
  // A 3 × 1024 × 1024 = 3145728-byte body with its true digest and exact size must reach the
  // installer file intact.
  test::WriteFile(dir_.File("big.bin"), std::string(3 * 1024 * 1024, 'i'));
  PublishList("2.0.40", "/big.bin", FileSHA1Base64(dir_.File("big.bin")), 3 * 1024 * 1024);
  TISDocUpdateInstall install(context_, Offered(), loop_, ui_);
  install.StartDownload(dir_.File("Setup"));
  ASSERT_TRUE(loop_->RunUntil([&] { return install.Finished(); }));
  EXPECT_FALSE(install.Failed()) << install.FinishText();
  EXPECT_EQ(test::ReadFile(install.InstallerPath()), test::ReadFile(dir_.File("big.bin")));
}

TEST_F(UpdateFlow, OversizedListFailsTheCheck) {
  std::string list = ListWith("2.0.40", server_->Address("http") + "/setup.sh", "x", 1);
  // Padding is inserted inside a comment before the closing tag, so the list stays well-formed XML
  // and only its size exceeds kUpdateListMaxBytes.
  list.insert(list.find("</updates>"), "<!--" + std::string(kUpdateListMaxBytes, ' ') + "-->");
  test::WriteFile(dir_.File("updatemsi.xml"), list);
  TVelnorUpdate update(context_, loop_, ui_);
  update.SetInstallationLanguage("cs");
  RunCheck(update, true);
  ASSERT_EQ(ui_->errors.size(), 1u);
  EXPECT_NE(ui_->errors[0].find("Stažená data přesahují povolenou velikost 4194304 bajtů."),
            std::string::npos)
      << ui_->errors[0];
  EXPECT_TRUE(ui_->wizards.empty());
}

TEST_F(UpdateFlow, CheckReadsTheSettingsOfItsStart) {
  context_->updateURL = server_->Address("http") + "/slow/20000";
  TVelnorUpdate update(context_, loop_, ui_);
  update.SetInstallationLanguage("cs");
  update.Check(true);
  // A change made while the check runs (the settings dialog) is not seen half-way.
  context_->updateURL = server_->Address("http") + "/updatemsi.xml";
  ASSERT_TRUE(loop_->RunUntil([&] { return !update.Busy(); }));
  EXPECT_EQ(ui_->errors.size(), 1u) << "the slow body of the first address is no list";
  EXPECT_TRUE(ui_->wizards.empty());
}

class VersionHistory : public UpdateFlow {
 protected:
  // Ends each line with "|", so an empty line shows as "||" and the " " separator line between
  // entries as "| |".
  std::string Text(const TVersionHistory& history) {
    std::string text;
    for (const auto& line : history.Lines) text += line + "|";
    return text;
  }
};

TEST_F(VersionHistory, ListedVersionsWithoutTestEntries) {
  // This list is not passed through SignedUpdateList, yet the history still loads from it.
  test::WriteFile(dir_.File("updatemsi.xml"),
                  "<updates><!-- Velnor -->"
                  "<update><version>2.0.40</version><description><cz>a\nb\n\nc</cz></description></update>"
                  "<update testlevel=\"1\"><version>2.0.41</version></update>"
                  "<update><version>2.0.31</version><description><cz>d</cz></description></update>"
                  "</updates>");
  TVersionHistory history = LoadVersionHistory(context_);
  EXPECT_FALSE(history.Failed);
  // Each visible entry gives a header, its description split at newlines with empty lines kept
  // ("a\nb\n\nc" becomes a|b||c), then a " " line; the testlevel entry 2.0.41 is left out.
  EXPECT_EQ(Text(history), "Popis změn verze 2.0.40:|a|b||c| |Popis změn verze 2.0.31:|d| |");

  context_->testMode = "0";  // any test mode lists the test entries too
  EXPECT_NE(Text(LoadVersionHistory(context_)).find("2.0.41"), std::string::npos);
}

TEST_F(VersionHistory, LocalListUnderTestSwitchNeedsNoNetwork) {
  context_->updateURL = "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/none.xml";
  context_->testMode = CFXTestMode::LocalUpdateList;
  setenv("VELNOR_LOCAL_UPDATE_LIST", dir_.File("updatemsi.xml").c_str(), 1);
  // Reads the signed list that SetUp published; the only description is ListWith's "Velnor
  // 2.0.40".
  TVersionHistory history = LoadVersionHistory(context_);
  unsetenv("VELNOR_LOCAL_UPDATE_LIST");
  EXPECT_FALSE(history.Failed);
  // The history is read even though the list is signed and the network address is dead.
  EXPECT_EQ(Text(history), "Popis změn verze 2.0.40:|Velnor 2.0.40| |");
}

TEST_F(VersionHistory, FailuresBecomeTheLinesAndNeverEscape) {
  context_->updateURL = server_->Address("http") + "/missing.html";
  // The missing page comes back as a body that is not a list; the error turns into history lines
  // instead of an exception.
  TVersionHistory page = LoadVersionHistory(context_);
  EXPECT_TRUE(page.Failed);
  // Three lines: a fixed heading, the exception text, and the " " separator.
  ASSERT_EQ(page.Lines.size(), 3u);
  EXPECT_EQ(page.Lines[0], "Historii změn se nepodařilo stáhnout.");
  EXPECT_EQ(page.Lines[1].rfind("Pravděpodobně se soubor nepodařilo stáhnout.\r\n"
                                "Stažený soubor neodpovídá požadovanému formátu.\r\n"
                                "Obsah staženého souboru:\r\n",
                                0),
            0u);
  EXPECT_EQ(page.Lines[2], " ");

  context_->updateURL = "http://127.0.0.1:" + std::to_string(test::FreePort()) + "/none.xml";
  TVersionHistory refused = LoadVersionHistory(context_);
  EXPECT_TRUE(refused.Failed);
  EXPECT_EQ(refused.Lines.front(), "Historii změn se nepodařilo stáhnout.");
}

TEST(UpdateDownloadName, LastSegmentOfTheAddress) {
  // The name is the last path segment of the address.
  EXPECT_EQ(TISDocUpdateDownload::FileNameOfURL("http://h/pub/Setup-2.0.40.exe"),
            "Setup-2.0.40.exe");
  // Blanks around the address are trimmed before the last segment is taken.
  EXPECT_EQ(TISDocUpdateDownload::FileNameOfURL("ftp://h/pub/ setup.msi  "), "setup.msi");
  // Rejected in turn: a trailing slash, a string with no scheme, a ".." segment, and a quote
  // character.
  for (const char* bad : {"http://h/pub/", "setup.exe", "http://h/..", "http://h/a\"b"})
    EXPECT_THROW(TISDocUpdateDownload::FileNameOfURL(bad), EISDocUpdate) << bad;
  // EXPECT_THROW above already makes sure this throws; the try block only checks the message text.
  try {
    TISDocUpdateDownload::FileNameOfURL("http://h/pub/");
  } catch (const EISDocUpdate& e) {
    EXPECT_EQ(std::string(e.what()), "URL neobsahuje název souboru: http://h/pub/");
  }
}

TEST(UpdateDigest, Base64OfSha1) {
  test::TempDir dir;
  test::WriteFile(dir.File("abc"), "abc");
  // The digest is the Base64 text of the raw 20-byte SHA-1, not hex.
  EXPECT_EQ(FileSHA1Base64(dir.File("abc")), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_TRUE(CheckInstallerDigest(dir.File("abc"), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="));
  // The same letters in upper case are refused, so the comparison is case-sensitive.
  EXPECT_FALSE(CheckInstallerDigest(dir.File("abc"), "QZK+NKCGGWQ6PIVXEFDCBJZQ2J0="));
  // A missing file is refused instead of raising.
  EXPECT_FALSE(CheckInstallerDigest(dir.File("missing"), ""));
}

TEST(UpdateSchedule, StartupNotificationFollowsStoredVersion) {
  // No stored version leads to the install notification, the older stored 2.0.30 to the upgrade
  // one, and the other two versions to none.
  EXPECT_EQ(StartupNotificationPath(""), kInstallNotificationPath);
  EXPECT_EQ(StartupNotificationPath("2.0.30"), kUpgradeNotificationPath);
  EXPECT_EQ(StartupNotificationPath("2.0.31"), "");
  EXPECT_EQ(StartupNotificationPath("2.1"), "");
}

TEST(UpdateSchedule, AutomaticCheckRunsDailyInModesOneAndThree) {
  // TDateTime counts days, so hours are divided by 24: 25 hours before 46000.5 is 46000.5 − 1.0417
  // ≈ 45999.458.
  const TDateTime now = 46000.5;
  struct Case {
    bool autoUpdate;
    int mode;
    double hoursAgo;
    bool due;
  };
  for (const Case& c :
       {Case{true, 1, 25, true}, Case{true, 1, 23, false}, Case{true, 3, 25, true},
        Case{true, 2, 25, false}, Case{true, 0, 25, false}, Case{false, 1, 25, false}}) {
    // Due only when automatic updates are on, the mode is 1 or 3, and more than a day has passed:
    // 25 hours is due, 23 hours is not.
    EXPECT_EQ(TVelnorUpdate::AutomaticCheckDue(c.autoUpdate, c.mode, now - c.hoursAgo / 24, now),
              c.due)
        << c.mode << " " << c.hoursAgo;
  }
}

}  // namespace
}  // namespace velnor
