// The update path through the window against a local server: the question for a newer
// document, the check from the menu, the wizard's pages, the daily check, the about box and
// the change history, and closing the window while work runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QWizard>
#include <cstdlib>

#include "app/UiTestSupport.h"
#include "app/fVelnor.h"
#include "app/uVelnorApplication.h"
#include "core/uExceptions.h"
#include "core/uXMLUtils.h"
#include "settings/qt/fAbout.h"
#include "settings/qt/fShowVersionHistory.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/uFunc.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"
#include "update/UpdateTestServers.h"
#include "update/qt/fUpdate.h"
#include "update/qt/fUpdateQuestionForm.h"
#include "views/rXSLDocPreview.h"

namespace velnor::test {
namespace {

// Runs the event loop while it polls the condition, so signals, timers and network replies keep
// being handled; false when the condition is still false after the timeout.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000) {
  return QTest::qWaitFor(condition, timeoutMs);
}

class UpdateDialogsTest : public WindowTest {
 protected:
  // Each test gets a local web server over its own folder, a signed update list that offers 2.0.40
  // with a small shell installer, and settings that point at that server.
  void SetUp() override {
    // Only read under the local-list test switch; set before the application starts threads
    // that read the environment.
    setenv("VELNOR_LOCAL_UPDATE_LIST", dir.File("www/velnor/updatemsi.xml").c_str(), 1);
    publisher = std::make_unique<TestPublisher>(dir.File("data"));
    WindowTest::SetUp();
    test::RunAndWait({"mkdir", "-p", dir.File("www/velnor")});
    // When run, the installer only writes the "started" file in the folder, which is how the tests
    // see whether it was run.
    installer = "#!/bin/sh\necho started > '" + dir.File("started") + "'\n";
    WriteFile(dir.File("www/setup.sh"), installer);
    // The log starts empty, so a test can compare its size before and after, or search it for a
    // request.
    WriteFile(dir.File("http.log"), "");
    server = StartPythonServer("http", {"--root", dir.File("www"), "--log", dir.File("http.log")});
    // The published digest and size are those of the real installer, so a download checked against
    // them succeeds.
    PublishList("2.0.40", "/setup.sh", FileSHA1Base64(dir.File("www/setup.sh")),
                static_cast<std::int64_t>(installer.size()));
    // With AutoUpdate off, opening a window starts no check of its own; only the tests that turn
    // it on see one.
    WriteSettings({{"UpdateBaseURL", server->Address("http")}, {"ProxyType", "0"}, {"AutoUpdate", "FALSE"}});
  }

  void TearDown() override {
    // The window and any dialogs it owns go first; the publisher is released only after them.
    WindowTest::TearDown();
    publisher.reset();
  }

  // Signed by the publisher unless told otherwise, so that its installer may run.
  void PublishList(const std::string& version, const std::string& path, const std::string& sha1,
                   std::int64_t size, bool sign = true) {
    // The description is given in three languages, and the history text later checked in the about
    // box is taken from it.
    const std::string list =
              "<?xml version=\"1.0\"?>\n<updates><update><version>" + version +
                  "</version><description><cz>Velnor " + version +
                  ":\nnová verze</cz><en>Velnor " + version + ":\nnew version</en><sk>Velnor " +
                  version + ":\nnová verzia</sk></description><sources><source lang=\"cs\" sha1=\"" +
                  sha1 + "\" size=\"" + std::to_string(size) + "\">" + server->Address("http") +
                  path + "</source></sources></update></updates>";
    // An unsigned list is written as it stands, so the tests can see what the program does with a
    // list the publisher did not sign.
    WriteFile(dir.File("www/velnor/updatemsi.xml"), sign ? SignedUpdateList(list) : list);
  }

  // Hides the base NewForm to also run the messages the window posts while starting, so a check it
  // starts is already running on return.
  TVelnorForm& NewForm() {
    WindowTest::NewForm();
    QCoreApplication::processEvents();  // the posted start-up messages
    return *form;
  }

  // Returns the last visible dialog of the type owned by the window, or nullptr when none shows up
  // within the wait.
  template <typename T>
  T* WaitForDialog() {
    T* found = nullptr;
    WaitUntil([&] {
      for (T* d : form->findChildren<T*>())
        if (d->isVisible()) found = d;
      return found != nullptr;
    });
    return found;
  }

  // The wizard a check from the menu opens, with its installer going to our folder.
  TVelnorUpdateForm* WizardFromMenu() {
    NewForm();
    QAction* run = form->Action("actRunUpdate");
    EXPECT_TRUE(run->isEnabled());
    run->trigger();
    // The check has started at once and runs in the background, which is why the action is
    // disabled just after the trigger.
    EXPECT_TRUE(form->Update()->Busy());
    EXPECT_FALSE(run->isEnabled()) << "disabled while the check runs";
    auto* wizard = WaitForDialog<TVelnorUpdateForm>();
    // The target folder is set while the check may still be running, before any download can
    // begin.
    if (wizard) wizard->SetTargetDir(dir.File("Setup"));
    WaitUntil([&] { return !form->Update()->Busy(); });
    // Action states are refreshed on demand, so they are updated before being read again.
    form->ActionManagerUpdate();
    EXPECT_TRUE(run->isEnabled()) << "enabled again after the check's end";
    return wizard;
  }

  // Pressing Next on the intro page and waiting for the end of the download.
  void Download(TVelnorUpdateForm* wizard) {
    // The spy is made before the click so that a download ending quickly is still counted.
    QSignalSpy ended(wizard, &TVelnorUpdateForm::downloadEnded);
    wizard->button(QWizard::NextButton)->click();
    EXPECT_EQ(wizard->currentId(), TVelnorUpdateForm::PageDownload);
    // The wait is in WaitFor, which keeps waiting until the count is reached or a wait times out.
    ASSERT_TRUE(WaitFor(ended));
    EXPECT_EQ(wizard->currentId(), TVelnorUpdateForm::PageFinish);
  }

  static QString Text(QWidget* parent, const char* name) {
    auto* label = parent->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
  }

  // Pictures are taken only when VELNOR_SCREENSHOT_DIR names a folder; pending events run first,
  // so the widget is painted as it is shown.
  static void Shot(QWidget* widget, const std::string& name) {
    const char* folder = std::getenv("VELNOR_SCREENSHOT_DIR");
    if (!folder || !*folder) return;
    QCoreApplication::processEvents();
    widget->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }

  std::string installer;
  std::unique_ptr<TestPublisher> publisher;
  std::unique_ptr<ServerProcess> server;
};

// The invoice's declared version is raised to 7.0, above any version the program supports, so
// opening it must stop and offer the update.
TEST_F(UpdateDialogsTest, NewerDocumentAsksWithBothVersionsAndLeavesNothingOpen) {
  InvoiceSpec spec;
  std::string xml = BuildInvoice(spec);
  const std::string declared = "version=\"" + spec.version + "\"";
  ASSERT_NE(xml.find(declared), std::string::npos);
  xml.replace(xml.find(declared), declared.size(), "version=\"7.0\"");
  WriteFile(dir.File("newer.isdoc"), xml);

  NewForm();
  // The open ends by throwing EAbort, and the window stays empty with its plain title.
  EXPECT_THROW(form->OpenDocument(dir.File("newer.isdoc")), EAbort);
  EXPECT_EQ(form->Document(), nullptr);
  EXPECT_EQ(form->CurrentPreview(), nullptr);
  EXPECT_EQ(form->windowTitle(), "Velnor");
  auto* question = WaitForDialog<TUpdateQuestionForm>();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->windowTitle(), "Informace");
  // No language is set in these tests' settings, so the dialog texts are the Czech ones.
  EXPECT_EQ(question->MessageText().toStdString(),
            "Verze vybraného ISDOC dokladu (7.0) je vyšší než nejvyšší verze (" + NewestSupportedVersion() +
                ") podporovaná právě spuštěným programem.\n\nISDOC doklad této verze nelze současnou "
                "verzí programu zpracovat.\n\nDoporučujeme provést kontrolu, zda je k dispozici nová "
                "aktualizace, podporující verzi (7.0) ISDOC dokladu.");
  Shot(question, "question");

  // "Aktualizace" checks and the question stays; the check offers the wizard.
  question->findChild<QPushButton*>("btnOK")->click();
  auto* wizard = WaitForDialog<TVelnorUpdateForm>();
  ASSERT_NE(wizard, nullptr);
  EXPECT_TRUE(question->isVisible());
  // A second click while the first check is running does not open another wizard.
  question->findChild<QPushButton*>("btnOK")->click();  // once more: still one wizard
  ASSERT_TRUE(WaitUntil([&] { return !form->Update()->Busy(); }));
  EXPECT_EQ(form->findChildren<TVelnorUpdateForm*>().size(), 1);
  wizard->reject();
  question->findChild<QPushButton*>("btnCancel")->click();
  EXPECT_TRUE(WaitUntil([&] { return form->findChildren<TUpdateQuestionForm*>().isEmpty(); }));
  EXPECT_EQ(form->Document(), nullptr);
  EXPECT_TRUE(errors.empty());
}

// The whole path of a good update: the intro page, a download checked against the list, the finish
// page, and the installer started by Finish.
TEST_F(UpdateDialogsTest, VerifiedDownloadEndsOnFinishPageAndFinishStartsTheInstaller) {
  TVelnorUpdateForm* wizard = WizardFromMenu();
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(wizard->windowTitle(), "Aktualizace");
  EXPECT_EQ(wizard->currentId(), TVelnorUpdateForm::PageIntro);
  EXPECT_EQ(Text(wizard, "lblVersion"), "2.0.40");
  EXPECT_EQ(wizard->button(QWizard::NextButton)->text(), "Dále");
  EXPECT_EQ(wizard->button(QWizard::CancelButton)->text(), "Storno");
  Shot(wizard, "wizard-1-intro");

  ASSERT_NO_FATAL_FAILURE(Download(wizard));
  EXPECT_EQ(Text(wizard, "lblSource").toStdString(), server->Address("http") + "/setup.sh");
  EXPECT_EQ(Text(wizard, "lblTarget").toStdString(), dir.File("Setup") + "/setup.sh");
  EXPECT_EQ(Text(wizard, "lblSize").toStdString(), std::to_string(installer.size()));
  EXPECT_FALSE(wizard->Failed());
  EXPECT_EQ(wizard->page(TVelnorUpdateForm::PageFinish)->title(), "Dokončení");
  EXPECT_EQ(wizard->FinishText(), "Po kliknutí na tlačítko Dokončit bude spuštěna instalace nové verze programu.");
  EXPECT_TRUE(wizard->button(QWizard::FinishButton)->isVisible());
  EXPECT_TRUE(wizard->button(QWizard::CancelButton)->isVisible());
  Shot(wizard, "wizard-3-finish");

  wizard->button(QWizard::FinishButton)->click();
  // The installer's marker file shows that it ran; the window then closes so that the installer
  // can replace the program.
  EXPECT_TRUE(WaitUntil([&] { return CFXFileUtils::FileExists(dir.File("started")); }));
  EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); })) << "the program closes for the installer";
  EXPECT_TRUE(errors.empty());
}

// Receives the addresses the wizard hands to the desktop.
class DesktopRecorder : public QObject {
  Q_OBJECT

 public:
  // Qt's desktop services send https and file addresses to this object's open slot instead of a
  // real browser or file manager; the destructor removes both handlers again.
  DesktopRecorder() {
    for (const char* scheme : {"https", "file"})
      QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~DesktopRecorder() override {
    for (const char* scheme : {"https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  QStringList opened;

 public slots:
  void open(const QUrl& url) { opened << url.toString(); }
};

// The list is republished unsigned over the one from SetUp.
TEST_F(UpdateDialogsTest, UnsignedPlainListOffersTheDownloadPageAndStartsNothing) {
  PublishList("2.0.40", "/setup.sh", FileSHA1Base64(dir.File("www/setup.sh")),
              static_cast<std::int64_t>(installer.size()), false);
  DesktopRecorder desktop;
  TVelnorUpdateForm* wizard = WizardFromMenu();
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(Text(wizard, "lblVersion"), "2.0.40") << "the new version is still announced";
  ASSERT_NO_FATAL_FAILURE(Download(wizard));
  EXPECT_FALSE(wizard->Failed());
  EXPECT_EQ(wizard->page(TVelnorUpdateForm::PageFinish)->title(), "Dokončení");
  EXPECT_TRUE(wizard->FinishText().contains("není podepsán vydavatelem programu")) << wizard->FinishText().toStdString();
  EXPECT_TRUE(wizard->FinishText().contains("https://update.velnor.cz/velnor/"));
  Shot(wizard, "wizard-6-unsigned");

  // The guarded pointer becomes null when the wizard is deleted, which is how the wait below sees
  // it close.
  QPointer<TVelnorUpdateForm> alive(wizard);
  wizard->button(QWizard::FinishButton)->click();
  EXPECT_TRUE(WaitUntil([&] { return alive.isNull(); }));
  // Finish only opens the download page in the browser; the log shows the installer itself was
  // never fetched and the marker shows nothing ran.
  EXPECT_EQ(desktop.opened, QStringList{"https://update.velnor.cz/velnor/"});
  EXPECT_TRUE(form->isVisible()) << "the program stays";
  EXPECT_EQ(ReadFile(dir.File("http.log")).find("GET /setup.sh"), std::string::npos);
  EXPECT_FALSE(CFXFileUtils::FileExists(dir.File("started")));
  EXPECT_TRUE(errors.empty());
}

TEST_F(UpdateDialogsTest, PackagedInstallationShowsTheSavedFileInsteadOfStartingIt) {
  // In the packaged mode the saved file's folder is shown on the desktop rather than the installer
  // being run.
  publisher->SetPackaged("deb");
  DesktopRecorder desktop;
  TVelnorUpdateForm* wizard = WizardFromMenu();
  ASSERT_NE(wizard, nullptr);
  ASSERT_NO_FATAL_FAILURE(Download(wizard));
  EXPECT_FALSE(wizard->Failed()) << wizard->FinishText().toStdString();
  EXPECT_TRUE(wizard->FinishText().contains(QString::fromStdString(dir.File("Setup")))) << wizard->FinishText().toStdString();
  QPointer<TVelnorUpdateForm> alive(wizard);
  wizard->button(QWizard::FinishButton)->click();
  EXPECT_TRUE(WaitUntil([&] { return alive.isNull(); }));
  // The one address opened is the file URL of the target folder.
  EXPECT_EQ(desktop.opened, QStringList{QUrl::fromLocalFile(QString::fromStdString(dir.File("Setup"))).toString()});
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(CFXFileUtils::FileExists(dir.File("started")));
}

TEST_F(UpdateDialogsTest, FailedDownloadEndsOnErrorPageAndFinishStartsNothing) {
  // Neither the digest "x" nor the size 100 can match the error page the server sends, so the
  // check of the download fails.
  PublishList("2.0.40", "/missing/setup.sh", "x", 100);
  // The server answers a missing file with its error page: the digest cannot match.
  TVelnorUpdateForm* wizard = WizardFromMenu();
  ASSERT_NE(wizard, nullptr);
  ASSERT_NO_FATAL_FAILURE(Download(wizard));
  EXPECT_TRUE(wizard->Failed());
  EXPECT_EQ(wizard->page(TVelnorUpdateForm::PageFinish)->title(), "Chyba");
  EXPECT_EQ(wizard->page(TVelnorUpdateForm::PageFinish)->subTitle(), "Při aktualizaci došlo k chybě");
  EXPECT_FALSE(wizard->FinishText().isEmpty());
  EXPECT_TRUE(wizard->button(QWizard::FinishButton)->isVisible());
  // On the error page the Cancel button is hidden, so Finish is the only way out.
  EXPECT_FALSE(wizard->button(QWizard::CancelButton)->isVisible()) << "only Finish is offered";
  Shot(wizard, "wizard-4-error");

  QPointer<TVelnorUpdateForm> alive(wizard);
  wizard->button(QWizard::FinishButton)->click();
  EXPECT_TRUE(WaitUntil([&] { return alive.isNull(); })) << "Finish only closes the wizard";
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(CFXFileUtils::FileExists(dir.File("started")));
}

TEST_F(UpdateDialogsTest, AbortDuringDownloadEndsOnErrorPage) {
  // The slow path with a large declared size keeps the download running long enough to be
  // cancelled in the middle.
  PublishList("2.0.40", "/slow/50000000", "x", 50000000);
  TVelnorUpdateForm* wizard = WizardFromMenu();
  ASSERT_NE(wizard, nullptr);
  QSignalSpy ended(wizard, &TVelnorUpdateForm::downloadEnded);
  wizard->button(QWizard::NextButton)->click();
  // Cancelling is tried only after some bytes have arrived, so the download is surely in progress.
  ASSERT_TRUE(WaitUntil([&] { return Text(wizard, "lblReceived") != "0"; }));
  EXPECT_EQ(wizard->button(QWizard::CancelButton)->text(), "Přerušit");
  EXPECT_FALSE(wizard->button(QWizard::NextButton)->isEnabled()) << "only the cancel button works";
  EXPECT_GT(wizard->findChild<QProgressBar*>("pbDownload")->value(), 0);
  Shot(wizard, "wizard-2-download");

  wizard->button(QWizard::CancelButton)->click();
  // The wizard waits for the download thread to stop before it shows the error page.
  EXPECT_TRUE(wizard->isVisible()) << "the wizard stays until the download has stopped";
  ASSERT_TRUE(WaitFor(ended));
  EXPECT_EQ(wizard->currentId(), TVelnorUpdateForm::PageFinish);
  EXPECT_TRUE(wizard->Cancelled());
  EXPECT_EQ(wizard->FinishText(), "Aktualizace programu byla přerušena");
  EXPECT_EQ(wizard->page(TVelnorUpdateForm::PageFinish)->title(), "Chyba");
  // After the abort the cancel button's text changes back from "Přerušit" to "Storno".
  EXPECT_EQ(wizard->button(QWizard::CancelButton)->text(), "Storno");
  Shot(wizard, "wizard-5-aborted");
  wizard->button(QWizard::FinishButton)->click();
  EXPECT_FALSE(CFXFileUtils::FileExists(dir.File("started")));
  EXPECT_TRUE(form->isVisible());
}

// For each case the stored settings give the update mode and the time of the last check; a window
// is then opened and the test sees whether it checks at start and whether the menu check is
// enabled.
TEST_F(UpdateDialogsTest, DailyCheckRunsInModesOneAndThreeAfterMoreThanADay) {
  // Nothing newer is offered, so a check that runs shows nothing.
  PublishList(kProgramVersion, "/setup.sh", "x", 1);
  struct Case {
    int mode;
    double hoursAgo;
    bool runs, manual;
  };
  // Mode 1 checks after 25 hours but not after 23; mode 3 checks too, yet disables the menu check;
  // modes 2 and 0 never check at start, and mode 0 also disables the menu check.
  for (const Case& c : {Case{1, 25, true, true}, Case{1, 23, false, true}, Case{3, 25, true, false},
                        Case{2, 25, false, true}, Case{0, 25, false, false}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.hoursAgo) + " h");
    // Times are counted in days, so the hours are divided by 24: 25 hours is about 1.04 days
    // before now.
    const TDateTime last = NowLocal() - c.hoursAgo / 24;
    {
      TQtFormStorage store(settingsFile);
      store.WriteBoolean("AutoUpdate", true);
      store.WriteInteger("UpdateMode", c.mode);
      store.WriteDateTime("LastUpdateCheck", last);
    }
    const std::string before = ReadFile(dir.File("http.log"));
    NewForm();
    EXPECT_EQ(form->Update()->Busy(), c.runs);
    // A check stamps the current time; half an hour after the old stamp is the bar, which a fresh
    // stamp passes and an unchanged one does not. With 25 hours the bar is 24.5 hours before now.
    EXPECT_EQ(form->LastUpdateCheck() > last + 0.5 / 24, c.runs);
    ASSERT_TRUE(WaitUntil([&] { return !form->Update()->Busy(); }));
    form->ActionManagerUpdate();
    EXPECT_EQ(form->Action("actRunUpdate")->isEnabled(), c.manual);
    // A check that ran made at least one request, so the server log has grown; one that did not
    // leaves it as it was.
    EXPECT_EQ(ReadFile(dir.File("http.log")).size() > before.size(), c.runs);
    EXPECT_TRUE(form->findChildren<TVelnorUpdateForm*>().isEmpty());
    // Each case closes and destroys its window, so the next one reads the settings written for it.
    form->close();
    form.reset();
  }
}

TEST_F(UpdateDialogsTest, DailyCheckWaitsUntilThePageOfADocumentNamedAtStartHasLoaded) {
  PublishList(kProgramVersion, "/setup.sh", "x", 1);
  // Two days ago is well over the one day that lets mode 1 check at start.
  const TDateTime last = NowLocal() - 2;
  {
    TQtFormStorage store(settingsFile);
    store.WriteBoolean("AutoUpdate", true);
    store.WriteInteger("UpdateMode", 1);
    store.WriteDateTime("LastUpdateCheck", last);
  }
  const std::string path = dir.File("named.isdoc");
  WriteFile(path, BuildInvoice(InvoiceSpec()));
  // The base NewForm is called so that no posted start-up messages run before the document is
  // posted, as when the program starts with a file.
  WindowTest::NewForm();
  QSignalSpy opened(form.get(), &TVelnorForm::documentOpened);
  form->PostOpenDocument(path);  // as the program's entry does, before its event loop runs
  ASSERT_TRUE(WaitFor(opened));
  EXPECT_FALSE(form->Update()->Busy());
  // Once the document is open but its page is still loading, the check has not run and the stored
  // time is unchanged.
  EXPECT_LT(form->LastUpdateCheck(), last + 0.5 / 24) << "the check waits for the page";
  WaitForPage(form->DocumentPreview()->Browser());
  EXPECT_TRUE(WaitUntil([&] { return form->LastUpdateCheck() > last + 0.5 / 24; }))
      << "the check follows the page";
  ASSERT_TRUE(WaitUntil([&] { return !form->Update()->Busy(); }));
}

// The about box shows the program's own version and the supported document versions; the history
// comes from the server, from the local list, and from a page that is not a list.
TEST_F(UpdateDialogsTest, AboutShowsTheVersionsAndTheHistoryTheListOrItsFailure) {
  NewForm();
  form->Action("actAbout")->trigger();
  auto* about = WaitForDialog<TISDOCAboutDlg>();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->windowTitle(), "O programu");
  EXPECT_EQ(Text(about, "lblVersion"), "2.0.31");
  EXPECT_EQ(Text(about, "lblSupported").toStdString(), SupportedVersionsText());
  // The about box has a fixed size, so a change in its layout shows up here.
  EXPECT_EQ(about->size(), QSize(579, 271));
  Shot(about, "about");

  about->findChild<QPushButton*>("btnShowHistory")->click();
  auto* history = WaitForDialog<TISDOCShowVersionHistory>();
  ASSERT_NE(history, nullptr);
  EXPECT_FALSE(history->Failed());
  // The history consists of the new version's description from the list, under a heading with its
  // version.
  EXPECT_EQ(history->HistoryText(), "Popis změn verze 2.0.40:\nVelnor 2.0.40:\nnová verze\n ");
  Shot(history, "history");
  history->close();

  // The local list under the test switch, with no server at all.
  server.reset();
  form->Connection().TestMode = CFXTestMode::LocalUpdateList;
  TISDOCShowVersionHistory* local = ShowHistory(form->NewUpdateContext(), form->Storage(), about);
  EXPECT_FALSE(local->Failed());
  EXPECT_TRUE(local->HistoryText().startsWith("Popis změn verze 2.0.40:"));
  local->close();

  // An HTML page in place of the list: the failure and the list's own message.
  server = StartPythonServer("http", {"--root", dir.File("www")});
  WriteFile(dir.File("www/page.html"), "<html><body>Not here</body></html>");
  form->Connection().TestMode = "0";
  form->Connection().UpdateURL = server->Address("http") + "/page.html";
  TISDOCShowVersionHistory* failed = ShowHistory(form->NewUpdateContext(), form->Storage(), about);
  EXPECT_TRUE(failed->Failed());
  // The failure text ends with the content that was downloaded, so the reason can be seen in the
  // dialog.
  EXPECT_EQ(failed->HistoryText().toStdString(),
            "Historii změn se nepodařilo stáhnout.\nPravděpodobně se soubor nepodařilo stáhnout.\n"
            "Stažený soubor neodpovídá požadovanému formátu.\nObsah staženého souboru:\n"
            "<html><body>Not here</body></html>\n ");
  Shot(failed, "history-failed");
  failed->close();
  about->close();
  EXPECT_TRUE(errors.empty());
}

// Closing the window must not wait forever for a check whose server never answers, or for a
// download still running; neither may leave an error behind.
TEST_F(UpdateDialogsTest, ClosingTheWindowDuringACheckOrADownloadEndsCleanly) {
  // The listening socket takes the connection and never reads or answers it, so the check hangs
  // until stopped.
  QTcpServer silent;  // takes the connection and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  WriteSettings({{"UpdateBaseURL", "http://127.0.0.1:" + std::to_string(silent.serverPort())}});
  NewForm();
  form->Action("actRunUpdate")->trigger();
  ASSERT_TRUE(form->Update()->Busy());
  form->close();
  form.reset();  // the check stops at its next network event and is joined

  // The slow download needs the real server again; a new window reads this setting in
  // WizardFromMenu.
  WriteSettings({{"UpdateBaseURL", server->Address("http")}});
  PublishList("2.0.40", "/slow/50000000", "x", 50000000);
  TVelnorUpdateForm* wizard = WizardFromMenu();
  ASSERT_NE(wizard, nullptr);
  wizard->button(QWizard::NextButton)->click();
  ASSERT_TRUE(WaitUntil([&] { return Text(wizard, "lblReceived") != "0"; }));
  form->close();
  form.reset();  // the wizard goes with its window; the download is stopped and joined
  // Deferred deletions and queued signals from the stopped work run here, so any error they report
  // is caught before the check.
  QCoreApplication::processEvents();
  EXPECT_TRUE(errors.empty());
}

// Pictures of every dialog and wizard page in each language, for review; only when asked.
TEST_F(UpdateDialogsTest, ScreenshotsInEveryLanguage) {
  // Skipped unless a folder for the pictures is given.
  if (!std::getenv("VELNOR_SCREENSHOT_DIR")) GTEST_SKIP() << "VELNOR_SCREENSHOT_DIR not set";
  const std::string good = FileSHA1Base64(dir.File("www/setup.sh"));
  for (const char* language : {"cs", "en", "sk"}) {
    SCOPED_TRACE(language);
    const std::string prefix = std::string(language) + "-";
    // The language is written before each window is made, so the next window shows its texts in
    // that language.
    WriteSettings({{"Language", language}});

    // The first run uses the slow path, so both the download page and the aborted page can be
    // photographed.
    PublishList("2.0.40", "/slow/50000000", "x", 50000000);
    TVelnorUpdateForm* wizard = WizardFromMenu();
    ASSERT_NE(wizard, nullptr);
    Shot(wizard, prefix + "wizard-1-intro");
    QSignalSpy ended(wizard, &TVelnorUpdateForm::downloadEnded);
    wizard->button(QWizard::NextButton)->click();
    ASSERT_TRUE(WaitUntil([&] { return Text(wizard, "lblReceived") != "0"; }));
    Shot(wizard, prefix + "wizard-2-download");
    wizard->button(QWizard::CancelButton)->click();
    ASSERT_TRUE(WaitFor(ended));
    Shot(wizard, prefix + "wizard-5-aborted");
    // Each window is destroyed before the next list is published, so the next run opens a new
    // window and a new wizard.
    form.reset();

    PublishList("2.0.40", "/setup.sh", good, static_cast<std::int64_t>(installer.size()));
    wizard = WizardFromMenu();
    ASSERT_NE(wizard, nullptr);
    ASSERT_NO_FATAL_FAILURE(Download(wizard));
    Shot(wizard, prefix + "wizard-3-finish");
    form.reset();

    // The wrong digest with the right size makes the download fail, so the error page is shown.
    PublishList("2.0.40", "/setup.sh", "x", static_cast<std::int64_t>(installer.size()));
    wizard = WizardFromMenu();
    ASSERT_NE(wizard, nullptr);
    ASSERT_NO_FATAL_FAILURE(Download(wizard));
    Shot(wizard, prefix + "wizard-4-error");
    form.reset();

    NewForm();
    // The question is opened directly with version 6.0 instead of through a document.
    ShowUpdateQuestionForm(form->Update(), "6.0", "newer.isdoc", form.get());
    Shot(WaitForDialog<TUpdateQuestionForm>(), prefix + "question");
    form->Action("actAbout")->trigger();
    auto* about = WaitForDialog<TISDOCAboutDlg>();
    Shot(about, prefix + "about");
    Shot(ShowHistory(form->NewUpdateContext(), form->Storage(), about), prefix + "history");
    form.reset();
  }
}

}  // namespace
}  // namespace velnor::test

#include "UpdateDialogsTest.moc"
