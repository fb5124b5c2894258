// Passing the document on (copy into the export folder, the export command), the message window
// and the settings dialog, driven as a user would.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "app/UiTestSupport.h"
#include "app/fVelnor.h"
#include "app/uVelnorApplication.h"
#include "core/uExceptions.h"
#include "settings/qt/fShowMessageForm.h"
#include "settings/qt/fUpdateSettings.h"
#include "settings/qt/uKeyring.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/uExportCommand.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "support/ArgvRecorder.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"
#include "views/rXSLDocPreview.h"
#include "views/uQtText.h"
#include "views/uWebView.h"

namespace velnor::test {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Each test starts with Czech written into the settings. TearDown switches back to Czech after the
// base teardown, so a test that changed the language does not leave later tests comparing against
// other texts.
class ExportSettingsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    WriteSettings({{"Language", "cs"}});
  }
  void TearDown() override {
    WindowTest::TearDown();
    UseLanguage("cs");
  }

  // Writes an invoice built from the default spec to path and returns path, so the call can stand
  // where a file name is needed.
  std::string Invoice(const std::string& path) {
    WriteFile(path, BuildInvoice(InvoiceSpec{}));
    return path;
  }
};

// Upper-cases byte by byte, passing each char through unsigned char because std::toupper on a
// negative value is undefined; bytes of a UTF-8 letter are left as they are in the default locale.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// ---------------------------------------------------------------- export to the folder

TEST_F(ExportSettingsTest, ExportIntoTheDocumentsOwnFolderInAnyLetterCaseIsRefused) {
  const std::string path = Invoice(dir.File("same.isdoc"));
  const std::string before = ReadFile(path);
  // Three spellings of the document's own folder (as written, in capitals, with a trailing slash)
  // must each be refused with the same message.
  for (const std::string& exportDir : {dir.Path(), Upper(dir.Path()), dir.Path() + "/"}) {
    WriteSettings({{"ExportDir", exportDir}});
    NewForm();
    OpenAndWait(path);
    // Only the message the export produces should be counted, so anything opening the document
    // reported is dropped first.
    messages.clear();
    form->ExportToPath();
    ASSERT_EQ(messages.size(), 1u) << exportDir;
    // The expected text names the target built from the export folder exactly as configured for
    // this round, so it differs per spelling.
    EXPECT_EQ(messages[0], Translate("Dokument nelze uložit do stejné složky ze které je otevřen:") + "\n" +
                               ExportTarget(exportDir, path));
  }
  // None of the three refused attempts may touch the document itself.
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ExportSettingsTest, SecondExportReplacesTheFirstAndTheTickedConfirmationStaysAway) {
  const std::string path = Invoice(dir.File("invoice.isdoc"));
  fs::create_directory(dir.File("out"));
  WriteSettings({{"ExportDir", dir.File("out")}});
  NewForm();
  OpenAndWait(path);
  const std::string target = dir.File("out/invoice.isdoc");

  std::string shownText;
  // The confirmation must start unticked; ticking "do not show again" and pressing OK is what
  // turns the window's flag off.
  OnNextModal<TShowMessageForm>([&](TShowMessageForm* m) {
    shownText = S(m->memMessage->toPlainText());
    EXPECT_FALSE(m->chkNotShowAnyMore->isChecked());
    EXPECT_EQ(m->windowTitle(), Tr("Zpráva"));
    m->chkNotShowAnyMore->setChecked(true);
    m->btnOK->click();
  });
  Trigger("actExportToPath");
  EXPECT_EQ(shownText, Translate("Dokument byl uložen do:") + "\n" + target);
  EXPECT_EQ(ReadFile(target), ReadFile(path));
  // The ticked box, confirmed with OK, has switched the confirmation off on the window.
  EXPECT_FALSE(form->ShowMessAfterExport());

  // The file changed on disk: the second copy replaces the first without asking.
  WriteFile(path, ReadFile(path) + "<!-- second -->\n");
  // Registered as a trap: if the confirmation still appears, the test fails and the window is
  // closed so the run does not stall on a modal dialog.
  OnNextModal<TShowMessageForm>([](TShowMessageForm* m) {
    ADD_FAILURE() << "the confirmation was suppressed";
    m->close();
  });
  Trigger("actExportToPath");
  // The changed file was copied over the earlier copy in the export folder.
  EXPECT_EQ(ReadFile(target), ReadFile(path));
  form->SaveSettings();
  // After SaveSettings the switched-off confirmation is in the settings file as FALSE.
  EXPECT_NE(SettingsText().find("ShowMessAfterExport=FALSE"), std::string::npos);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ExportSettingsTest, AFailingCopyReachesTheErrorBoxAndKeepsTheConfirmation) {
  const std::string path = Invoice(dir.File("invoice.isdoc"));
  // The export folder is never created, so copying into it has to fail.
  WriteSettings({{"ExportDir", dir.File("missing")}});
  NewForm();
  OpenAndWait(path);
  // The failure surfaces as an EVelnor exception, and a failed copy must not switch off the
  // confirmation.
  EXPECT_THROW(form->ExportToPath(), EVelnor);
  EXPECT_TRUE(form->ShowMessAfterExport());
  EXPECT_FALSE(fs::exists(dir.File("missing/invoice.isdoc")));
}

// ---------------------------------------------------------------- the export command

TEST_F(ExportSettingsTest, ExportCommandReceivesAHostilePathAsOneArgument) {
  // Folder and file names full of shell syntax (spaces, semicolons, command substitution, quotes,
  // a leading "-rf") would split or run something if the command went through a shell.
  const std::string folder = dir.File("a b; $(touch pwned) `id` 'q' \"d\"");
  fs::create_directory(folder);
  const std::string path = Invoice(folder + "/-rf; echo x.isdoc");
  ArgvRecorder recorder(dir.Path());
  // The placeholder is written in lower case and inside quotes; the recorder reports the argv the
  // program actually received.
  WriteSettings({{"ExportCmd", recorder.Command() + " Insert -f \"%filename%\" -c ISDP"}});
  NewForm();
  OpenAndWait(path);
  Trigger("actExport");
  auto args = recorder.Wait();
  ASSERT_TRUE(args.has_value()) << "the command did not run";
  // The placeholder became the whole path as one argument, with the quotes gone and nothing else
  // split off.
  EXPECT_EQ(*args, (Args{"Insert", "-f", path, "-c", "ISDP"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(ExportSettingsTest, ACommandThatCannotStartIsExplainedWithTheStoredCommand) {
  const std::string path = Invoice(dir.File("invoice.isdoc"));
  // A program path that does not exist, with the placeholder in mixed case.
  const std::string command = "/nonexistent/Arkivo.exe insert -f \"%FileName%\"";
  WriteSettings({{"ExportCmd", command}});
  NewForm();
  OpenAndWait(path);
  Trigger("actExport");
  ASSERT_EQ(messages.size(), 1u);
  // The user is told once, with the command text as it is stored, not as it was expanded.
  EXPECT_EQ(messages[0], ExportCommandFailedMessage(command));
}

// With no ExportCmd in the settings the window takes the default command and writes it to the
// settings file without an explicit save.
TEST_F(ExportSettingsTest, FirstRunStoresTheDefaultCommand) {
  NewForm();
  EXPECT_EQ(form->ExportCmd(), DefaultExportCommand());
  EXPECT_NE(SettingsText().find("ExportCmd="), std::string::npos);
}

// ---------------------------------------------------------------- the message window

TEST_F(ExportSettingsTest, MessageWithCheckChangesTheFlagOnlyThroughOK) {
  // start is the flag passed in, tick is what the handler sets the box to, ok chooses OK over the
  // close box; the expected values are the return value and the flag afterwards.
  struct Case {
    bool start, tick, ok;
    bool expectedResult, expectedFlag;
  };
  // For example the fourth row: the flag starts true, so the box is shown ticked; unticking and
  // pressing OK returns true and sets the flag to false. In the second row the same untick
  // followed by the close box returns false and leaves the flag true.
  for (const Case& c : {Case{false, true, false, false, false}, Case{true, false, false, false, true},
                        Case{false, true, true, true, true}, Case{true, false, true, true, false}}) {
    bool flag = c.start;
    // Starts opposite to the expected value, so a handler that never ran fails the check below.
    bool startState = !c.start;
    OnNextModal<TShowMessageForm>([&](TShowMessageForm* m) {
      startState = m->chkNotShowAnyMore->isChecked();
      m->chkNotShowAnyMore->setChecked(c.tick);
      if (c.ok) m->btnOK->click();
      else m->close();  // the window's close box
    });
    EXPECT_EQ(ShowMessageWithCheck(nullptr, "Text", flag), c.expectedResult);
    EXPECT_EQ(startState, c.start);
    EXPECT_EQ(flag, c.expectedFlag) << c.start << c.tick << c.ok;
  }
}

// The first visible top-level message window, or nullptr when none is shown.
TShowMessageForm* VisibleMessageForm() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<TShowMessageForm*>(w); m && m->isVisible()) return m;
  return nullptr;
}

TEST_F(ExportSettingsTest, MessageWhileShowsTheNoteDuringTheWorkAndAlwaysClosesIt) {
  QPointer<TShowMessageForm> seen;
  // With true the note is shown while the work runs: no OK button or checkbox, and the window is
  // cut down to 24 pixels below where the OK button would sit, with the minimum height equal to
  // it.
  ShowMessageWhile(nullptr, "Počkejte", true, [&] {
    seen = VisibleMessageForm();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->memMessage->toPlainText(), "Počkejte");
    EXPECT_FALSE(seen->btnOK->isVisible());
    EXPECT_FALSE(seen->chkNotShowAnyMore->isVisible());
    EXPECT_EQ(seen->height(), seen->btnOK->geometry().top() + 24);
    EXPECT_EQ(seen->minimumHeight(), seen->height());
  });
  // QPointer turns null once the window is deleted, so this proves the note is gone after the
  // work.
  EXPECT_TRUE(seen.isNull());

  // With false the OK button stays visible; the work throws, the exception reaches the caller and
  // the window is still destroyed.
  EXPECT_THROW(ShowMessageWhile(nullptr, "x", false,
                                [&] {
                                  seen = VisibleMessageForm();
                                  EXPECT_TRUE(seen->btnOK->isVisible());
                                  throw EVelnor("failed");
                                }),
               EVelnor);
  EXPECT_TRUE(seen.isNull());
}

TEST_F(ExportSettingsTest, WaitMessageShowsTheLabelOnly) {
  // The caller owns the wait window through the returned pointer; the text is on the label, not in
  // the text box.
  std::unique_ptr<QWidget> wait = ShowWaitMessage(nullptr, "Načítám");
  auto* m = qobject_cast<TShowMessageForm*>(wait.get());
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->isVisible());
  EXPECT_TRUE(m->lblMessage->isVisible());
  EXPECT_EQ(m->lblMessage->text(), "Načítám");
  EXPECT_FALSE(m->memMessage->isVisible());
  EXPECT_FALSE(m->btnOK->isVisible());
  EXPECT_FALSE(m->chkNotShowAnyMore->isVisible());
  // A picture is saved only when a screenshot folder is given.
  if (const char* shots = std::getenv("VELNOR_SCREENSHOT_DIR")) m->grab().save(QString("%1/wait.png").arg(shots));
}

// ---------------------------------------------------------------- the settings dialog

class SettingsDialogTest : public ExportSettingsTest {
 protected:
  // The store reads the same settings file the window uses, and the update context is built on the
  // connection member, so what the dialog writes through the context lands in connection where the
  // tests inspect it.
  void SetUp() override {
    ExportSettingsTest::SetUp();
    UseLanguage("cs");
    store = std::make_shared<TQtFormStorage>(settingsFile);
    context = std::make_shared<TISDocUpdateContext>(&connection);
    dlg = std::make_unique<TISDocUpdateSettingsDlg>();
  }
  void TearDown() override {
    // The dialog goes first so it no longer exists when the base fixture cleans up.
    dlg.reset();
    ExportSettingsTest::TearDown();
  }
  // Fills the dialog as the window would, with updateMode set after storage and print options,
  // then shows the first page. OnCheckUpdate records connection.ProxyHost at the moment of the
  // check.
  void Fill(int updateMode) {
    dlg->SetUpdateContext(context);
    dlg->SetLanguage("cs");
    dlg->SetExportSettings("", "", true);
    dlg->SetAutoUpdate(true);
    dlg->SetPrintOptions(&options);
    dlg->OnCheckUpdate = [this] { checkedWithHost.push_back(connection.ProxyHost); };
    dlg->SetFormStorage(store);
    dlg->SetUpdateMode(updateMode);
    dlg->SelectPage(0);
    dlg->show();
  }

  TConnectionSettings connection;
  std::shared_ptr<TISDocUpdateContext> context;
  std::shared_ptr<TQtFormStorage> store;
  TDefaultPrintOptions options;
  std::unique_ptr<TISDocUpdateSettingsDlg> dlg;
  std::vector<std::string> checkedWithHost;
};

TEST_F(SettingsDialogTest, ProxyTypeEnablesServerPortUserAndPassword) {
  Fill(1);
  struct Case {
    int type;
    bool host, port, user, password;
  };
  // Type 0 disables all four fields, type 1 only user and password, type 2 all of them.
  for (const Case& c : {Case{0, false, false, false, false}, Case{1, false, false, true, true},
                        Case{2, true, true, true, true}}) {
    dlg->cbProxyType->setCurrentIndex(c.type);
    EXPECT_EQ(dlg->edProxyHost->isEnabled(), c.host) << c.type;
    EXPECT_EQ(dlg->edProxyPort->isEnabled(), c.port) << c.type;
    EXPECT_EQ(dlg->edProxyUser->isEnabled(), c.user) << c.type;
    EXPECT_EQ(dlg->edProxyPassword->isEnabled(), c.password) << c.type;
  }
  EXPECT_EQ(dlg->edProxyPassword->echoMode(), QLineEdit::Password);
}

TEST_F(SettingsDialogTest, UpdateModeDecidesWhatThePageAllows) {
  // With the proxy type set to 2 the host field would be enabled by the type alone, so each row
  // shows what the mode itself allows.
  connection.ProxyType = 2;
  struct Case {
    int mode;
    bool autoUpdate, check, proxyType, host;
  };
  // Mode 0 disables everything, mode 1 enables everything, mode 2 drops automatic updates and mode
  // 3 drops the check button; each row gets a new dialog so no earlier row's state carries over.
  for (const Case& c : {Case{0, false, false, false, false}, Case{1, true, true, true, true},
                        Case{2, false, true, true, true}, Case{3, true, false, true, true}}) {
    dlg = std::make_unique<TISDocUpdateSettingsDlg>();
    Fill(c.mode);
    EXPECT_EQ(dlg->chkAutoActualize->isEnabled(), c.autoUpdate) << c.mode;
    EXPECT_EQ(dlg->btnCheckUpdate->isEnabled(), c.check) << c.mode;
    EXPECT_EQ(dlg->cbProxyType->isEnabled(), c.proxyType) << c.mode;
    EXPECT_EQ(dlg->edProxyHost->isEnabled(), c.host) << c.mode;
    EXPECT_EQ(dlg->chkFTPPassiveMode->isEnabled(), c.mode != 0) << c.mode;
    EXPECT_EQ(dlg->btnReset->isEnabled(), c.mode != 0) << c.mode;
  }
}

TEST_F(SettingsDialogTest, CheckForUpdatesRunsWithTheEditedProxyAndOnlyInModesOneAndTwo) {
  connection.ProxyHost = "old.proxy";
  Fill(1);
  dlg->cbProxyType->setCurrentIndex(2);
  dlg->edProxyHost->setText("edited.proxy");
  dlg->btnCheckUpdate->click();
  // The check ran with the host as edited in the dialog, which means the edit was written into the
  // connection before the callback.
  EXPECT_EQ(checkedWithHost, (std::vector<std::string>{"edited.proxy"}));
  EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open";

  dlg->edProxyHost->setText("again.proxy");
  // Reset reloads the fields from the context, which since the check holds the edited host rather
  // than "old.proxy".
  dlg->btnReset->click();
  EXPECT_EQ(dlg->edProxyHost->text(), "edited.proxy") << "reloaded from the context";

  dlg->SetUpdateMode(3);
  dlg->btnCheckUpdate->click();
  // In mode 3 the button is disabled, so the click adds no second check.
  EXPECT_EQ(checkedWithHost.size(), 1u);
  dlg->reject();
  // The value the check wrote into the connection is not rolled back by Storno.
  EXPECT_EQ(connection.ProxyHost, "edited.proxy") << "what the check wrote stays after Storno";
}

TEST_F(SettingsDialogTest, WithoutACallbackTheCheckButtonIsHidden) {
  // Without Fill no OnCheckUpdate is set, and the check button stays hidden; after Fill it is
  // shown.
  dlg->SetUpdateMode(1);
  dlg->SelectPage(2);
  dlg->show();
  EXPECT_TRUE(dlg->btnCheckUpdate->isHidden());
  dlg = std::make_unique<TISDocUpdateSettingsDlg>();
  Fill(1);
  EXPECT_FALSE(dlg->btnCheckUpdate->isHidden());
}

TEST_F(SettingsDialogTest, OKWritesTheProxySettingsIntoTheContext) {
  Fill(1);
  dlg->chkFTPPassiveMode->setChecked(false);
  dlg->cbProxyType->setCurrentIndex(2);
  dlg->edProxyHost->setText("proxy.example");
  dlg->edProxyPort->setText("3128");
  dlg->edProxyUser->setText("user");
  dlg->edProxyPassword->setText("secret");
  // accept copies every connection field, the passive FTP mode included, from the dialog into the
  // context.
  dlg->accept();
  EXPECT_FALSE(connection.FTPPassiveMode);
  EXPECT_EQ(connection.ProxyType, 2);
  EXPECT_EQ(connection.ProxyHost, "proxy.example");
  EXPECT_EQ(connection.ProxyPort, "3128");
  EXPECT_EQ(connection.ProxyUser, "user");
  EXPECT_EQ(connection.ProxyPassword, "secret");
}

TEST_F(SettingsDialogTest, ErrorLogNamesEndInXml) {
  // No extension gets ".xml" added; ".txt" is replaced; ".xml" in any letter case is kept;
  // surrounding spaces are trimmed; a dot in a folder name is not an extension; an empty name
  // stays empty.
  const std::pair<QString, QString> cases[] = {{"log", "log.xml"},
                                               {"/var/log/velnor.txt", "/var/log/velnor.xml"},
                                               {"/var/log/VELNOR.XML", "/var/log/VELNOR.XML"},
                                               {"  /a/b.Xml  ", "/a/b.Xml"},
                                               {"/a.d/log", "/a.d/log.xml"},
                                               {"", ""}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(TISDocUpdateSettingsDlg::WithXmlExtension(name), expected);

  Fill(1);
  dlg->chkCRLCheckEnabled->setChecked(false);
  dlg->edAllowWriteErrorLog->setText("/tmp/errors.txt");
  dlg->accept();
  // On accept the log name is stored with its ".xml" ending and the CRL check as unticked.
  EXPECT_EQ(store->ReadString("AllowWriteErrorLogFileName", ""), "/tmp/errors.xml");
  EXPECT_FALSE(store->ReadBoolean("CRLCheckEnabled", true));
  EXPECT_TRUE(store->ReadBoolean("AllowWriteErrorLog", false));
}

TEST_F(SettingsDialogTest, AdvancedPageLoadsFromTheStoreAndItsDefaultsButtonResets) {
  store->WriteBoolean("CRLCheckEnabled", false);
  store->WriteBoolean("AllowWriteErrorLog", false);
  store->WriteString("AllowWriteErrorLogFileName", "/x/log.xml");
  // Fill loads the advanced page from the store: both boxes unticked and the log name field
  // disabled while logging is off.
  Fill(1);
  EXPECT_FALSE(dlg->chkCRLCheckEnabled->isChecked());
  EXPECT_FALSE(dlg->chkAllowWriteErrorLog->isChecked());
  EXPECT_FALSE(dlg->edAllowWriteErrorLog->isEnabled());
  dlg->SelectPage(4);
  // Ticking logging enables the name field and its browse button; unticking disables them again.
  dlg->chkAllowWriteErrorLog->click();
  EXPECT_TRUE(dlg->edAllowWriteErrorLog->isEnabled());
  EXPECT_TRUE(dlg->btnAllowWriteErrorLog->isEnabled());
  dlg->chkAllowWriteErrorLog->click();
  EXPECT_FALSE(dlg->edAllowWriteErrorLog->isEnabled());
  // The defaults button ticks logging and clears the name, which enables the field.
  dlg->btnAllowWriteErrorLogDefault->click();
  EXPECT_TRUE(dlg->chkAllowWriteErrorLog->isChecked());
  EXPECT_TRUE(dlg->edAllowWriteErrorLog->text().isEmpty());
  EXPECT_TRUE(dlg->edAllowWriteErrorLog->isEnabled());
}

TEST_F(SettingsDialogTest, ChoosingTheClientInCapitalsAddsItsParametersOnlyToACommandWithout) {
  Fill(1);
  // The stub stands in for the file dialog; it is started empty because the command field is still
  // empty. The client is recognised in capitals and its parameters are added with the placeholder
  // in capitals too.
  dlg->ChooseFile = [](const QString& start, const QString&) {
    EXPECT_TRUE(start.isEmpty());
    return QString("/opt/morvik/ARKIVO.EXE");
  };
  dlg->btnExportCmd->click();
  EXPECT_EQ(dlg->edExportCmd->text(), "/opt/morvik/ARKIVO.EXE insert -f \"%FILENAME%\" -c ISDP");

  QString presetWith;
  // This time the dialog is started at the program part of the current command, without its
  // parameters, and the field then holds only the new path.
  dlg->ChooseFile = [&](const QString& start, const QString&) {
    presetWith = start;
    return QString("/srv/Arkivo.exe");
  };
  dlg->btnExportCmd->click();
  EXPECT_EQ(presetWith, "/opt/morvik/ARKIVO.EXE");
  EXPECT_EQ(dlg->edExportCmd->text(), "/srv/Arkivo.exe");
}

TEST_F(SettingsDialogTest, DefaultCommandIsOfferedInAListBelowItsButton) {
  Fill(1);
  dlg->SelectPage(1);
  // The defaults button disables itself and shows a list with the single default command below it.
  dlg->btnExportCmdDefault->click();
  EXPECT_FALSE(dlg->btnExportCmdDefault->isEnabled());
  ASSERT_TRUE(dlg->cbExportCmdDefault->isVisible());
  ASSERT_EQ(dlg->cbExportCmdDefault->count(), 1);
  // Emitting activated stands in for the user picking the entry: the field gets the default, the
  // list hides and the button is enabled again.
  emit dlg->cbExportCmdDefault->activated(0);
  EXPECT_EQ(S(dlg->edExportCmd->text()), DefaultExportCommand());
  EXPECT_FALSE(dlg->cbExportCmdDefault->isVisible());
  EXPECT_TRUE(dlg->btnExportCmdDefault->isEnabled());
}

TEST_F(SettingsDialogTest, PrintDefaultsShowAndStoreTheDefaultOptions) {
  // Own options that Fill shows with two decimals, for example 5.5 as "5.50" and 12 as "12.00".
  options.Default = false;
  options.Header = "Hlava";
  options.Footer = "Pata";
  options.Orientation = 1;
  options.Top = 5.5;
  options.Left = 12;
  Fill(1);
  dlg->SelectPage(3);
  EXPECT_FALSE(dlg->chkPO_Default->isChecked());
  EXPECT_EQ(dlg->edPO_Top->text(), "5.50");
  EXPECT_EQ(dlg->edPO_Left->text(), "12.00");
  EXPECT_EQ(dlg->cbPO_Orientation->currentIndex(), 1);
  EXPECT_TRUE(dlg->edPO_Header->isEnabled());

  // Ticking the default shows the default values and locks the fields: a single-space header, the
  // translated page footer, portrait, 10 mm margins.
  dlg->chkPO_Default->setChecked(true);
  EXPECT_EQ(dlg->edPO_Header->text(), " ");
  EXPECT_EQ(S(dlg->edPO_Footer->text()), "&b" + Translate("Strana") + " &p z &P");
  EXPECT_EQ(dlg->cbPO_Orientation->currentIndex(), 0);
  for (QLineEdit* margin : {dlg->edPO_Top, dlg->edPO_Bottom, dlg->edPO_Left, dlg->edPO_Right}) {
    EXPECT_EQ(margin->text(), "10.00");
    EXPECT_FALSE(margin->isEnabled());
  }
  EXPECT_FALSE(dlg->edPO_Header->isEnabled());
  EXPECT_FALSE(dlg->cbPO_Orientation->isEnabled());
  // accept writes the default values, not the earlier own ones, back into the options.
  dlg->accept();
  EXPECT_TRUE(options.Default);
  EXPECT_EQ(options.Header, " ");
  EXPECT_EQ(options.Orientation, 0);
  EXPECT_EQ(options.Top, 10);
  EXPECT_EQ(options.Left, 10);
}

TEST_F(SettingsDialogTest, OwnPrintOptionsAreTakenWithTwoDecimals) {
  options.Default = false;
  Fill(1);
  // Margins take six characters at most, and a decimal comma is read like a point, so "12,25"
  // becomes 12.25.
  EXPECT_EQ(dlg->edPO_Top->maxLength(), 6);
  dlg->edPO_Top->setText("12,25");
  dlg->edPO_Right->setText("7.5");
  dlg->edPO_Header->setText("Faktury");
  dlg->cbPO_Orientation->setCurrentIndex(1);
  dlg->accept();
  EXPECT_FALSE(options.Default);
  EXPECT_DOUBLE_EQ(options.Top, 12.25);
  EXPECT_DOUBLE_EQ(options.Right, 7.5);
  EXPECT_EQ(options.Header, "Faktury");
  EXPECT_EQ(options.Orientation, 1);
}

TEST_F(SettingsDialogTest, PagesFollowTheTree) {
  Fill(1);
  EXPECT_EQ(dlg->pcPages->currentIndex(), 0);
  EXPECT_EQ(dlg->tvPages->topLevelItemCount(), 5);
  // The pages are visited out of order to show that item i of the tree selects page i, not merely
  // the next page.
  for (int i : {3, 1, 4, 2, 0}) {
    dlg->tvPages->setCurrentItem(dlg->tvPages->topLevelItem(i));
    EXPECT_EQ(dlg->pcPages->currentIndex(), i);
  }
  EXPECT_EQ(dlg->windowTitle(), "Nastavení");
  EXPECT_EQ(dlg->tvPages->topLevelItem(3)->text(0), "Nastavení tisku");
}

// Every caption fits its control in every language (what the screenshots show).
TEST_F(SettingsDialogTest, CaptionsFitInEveryLanguage) {
  Fill(1);
  const char* shots = std::getenv("VELNOR_SCREENSHOT_DIR");
  for (const char* lang : {"cs", "en", "sk"}) {
    // Index 0, 1 and 2 of the language box are Czech, English and Slovak, and changing it switches
    // the program's language right away.
    dlg->cbbLang->setCurrentIndex(lang == std::string("cs") ? 0 : lang == std::string("en") ? 1 : 2);
    EXPECT_EQ(CurrentLanguage(), lang);
    for (int page = 0; page < 5; ++page) {
      dlg->SelectPage(page);
      if (page == 3) dlg->chkPO_Default->setChecked(true);
      // Lets the layout settle before the widths are compared; buttons showing "..." are left out.
      QCoreApplication::processEvents();
      for (auto* button : dlg->pcPages->currentWidget()->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty() && button->text() != "...") {
          EXPECT_GE(button->width(), button->minimumSizeHint().width()) << lang << " " << S(button->text());
        }
      }
      if (shots) {
        dlg->grab().save(QString("%1/settings-%2-%3.png").arg(shots).arg(lang).arg(page));
      }
    }
    // A confirmation carrying a long path checks that the "do not show again" box still fits in
    // each language.
    TShowMessageForm message(dlg.get());
    message.SetText(Translate("Dokument byl uložen do:") + "\n/home/user/Doklady/faktura.isdoc");
    message.show();
    QCoreApplication::processEvents();
    EXPECT_GE(message.chkNotShowAnyMore->width(), message.chkNotShowAnyMore->minimumSizeHint().width()) << lang;
    if (shots) message.grab().save(QString("%1/message-%2.png").arg(shots).arg(lang));
  }
}

TEST_F(ExportSettingsTest, StornoRestoresTheLanguageChosenInTheDialog) {
  NewForm();
  ASSERT_EQ(form->Language(), "cs");
  std::string titleDuring, languageDuring;
  OnNextModal<TISDocUpdateSettingsDlg>([&](TISDocUpdateSettingsDlg* d) {
    EXPECT_EQ(d->pcPages->currentIndex(), 0);
    // Choosing English in the open dialog switches the language at once, as the English title
    // shows.
    d->cbbLang->setCurrentIndex(1);
    titleDuring = S(d->windowTitle());
    languageDuring = CurrentLanguage();
    d->btnCancel->click();
  });
  Trigger("actUpdateSettings");
  EXPECT_EQ(titleDuring, "Settings");
  EXPECT_EQ(languageDuring, "en");
  // Cancel brings the language back to Czech, for the program and for the window's actions.
  EXPECT_EQ(CurrentLanguage(), "cs");
  EXPECT_EQ(form->Language(), "cs");
  EXPECT_EQ(form->Action("actOpen")->text(), "Otevřít");
}

TEST_F(ExportSettingsTest, OKKeepsTheLanguageAndHandsTheExportSettingsToTheWindow) {
  WriteSettings({{"AutoUpdate", "TRUE"}});
  NewForm();
  // OK keeps the Slovak choice and hands the export folder, command and confirmation flag to the
  // window; unticking automatic updates unchecks its action.
  OnNextModal<TISDocUpdateSettingsDlg>([&](TISDocUpdateSettingsDlg* d) {
    d->cbbLang->setCurrentIndex(2);
    d->SelectPage(1);
    d->edExportDir->setText(QString::fromStdString(dir.Path()));
    d->edExportCmd->setText("/usr/bin/dms %FILENAME%");
    d->chkShowMessAfterExport->setChecked(false);
    d->chkAutoActualize->setChecked(false);
    d->btnOK->click();
  });
  Trigger("actUpdateSettings");
  EXPECT_EQ(form->Language(), "sk");
  EXPECT_EQ(CurrentLanguage(), "sk");
  EXPECT_EQ(form->Action("actOpen")->text(), "Otvoriť");
  EXPECT_EQ(form->ExportDir(), dir.Path());
  EXPECT_EQ(form->ExportCmd(), "/usr/bin/dms %FILENAME%");
  EXPECT_FALSE(form->ShowMessAfterExport());
  EXPECT_FALSE(form->Action("actAutoUpdate")->isChecked());
}

// ---------------------------------------------------------------- the proxy password

TEST_F(ExportSettingsTest, ProxyPasswordSurvivesARunAndNeverSitsInTheFileBesideAKeyring) {
  {
    // The first store is gone at the end of this block, so the second can only get the password
    // back from the file or the keyring.
    TQtFormStorage store(settingsFile);
    TProxyPasswordStore::Write(store, "p@ss word");
  }
  TQtFormStorage store(settingsFile);
  EXPECT_EQ(TProxyPasswordStore::Read(store), "p@ss word");
  const bool inFile = ReadFile(settingsFile).find("p@ss word") != std::string::npos;
  // The password is in the file exactly when no keyring is available.
  EXPECT_EQ(inFile, !TProxyPasswordStore::KeyringAvailable());
  // The settings file is readable and writable by its owner only.
  EXPECT_EQ(fs::status(settingsFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Writing an empty password clears it, and reading then gives an empty string.
  TProxyPasswordStore::Write(store, "");
  EXPECT_EQ(TProxyPasswordStore::Read(store), "");
}

}  // namespace
}  // namespace velnor::test
