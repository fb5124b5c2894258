// The main window driven as a user would: opening, closing, failing documents, drops, options,
// settings across runs, printing, and the inertness of the page.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QPrinter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "app/UiTestSupport.h"
#include "app/fVelnor.h"
#include "app/uVelnorApplication.h"
#include "core/uExceptions.h"
#include "settings/qt/uQtFormStorage.h"
#include "settings/uFunc.h"
#include "support/InvoiceBuilder.h"
#include "support/TestSupport.h"
#include "views/rErrorPreview.h"
#include "views/rXSLDocPreview.h"
#include "views/rXmlTab.h"
#include "views/uWebView.h"

namespace velnor::test {
namespace {

// Invoice writes an invoice with the given number of lines into the fixture's temporary folder and
// returns its path.
class MainWindowTest : public WindowTest {
 protected:
  std::string Invoice(const std::string& name, int lines = 3) {
    InvoiceSpec spec;
    spec.lines = lines;
    std::string path = dir.File(name);
    WriteFile(path, BuildInvoice(spec));
    return path;
  }
};

// A document is named only when exactly one argument follows the program name; no argument or two
// give an empty result.
TEST_F(MainWindowTest, OnlyASingleArgumentNamesADocument) {
  EXPECT_EQ(DocumentArgument({"velnor", "/a/b.isdoc"}), "/a/b.isdoc");
  EXPECT_TRUE(DocumentArgument({"velnor"}).isEmpty());
  EXPECT_TRUE(DocumentArgument({"velnor", "/a.isdoc", "/b.isdoc"}).isEmpty());
}

TEST_F(MainWindowTest, OpenShowsThePageAndCaptionAndCloseReturnsToTheLogo) {
  const std::string path = Invoice("first.isdoc");
  NewForm();
  EXPECT_TRUE(form->LogoPanel()->isVisible());
  OpenAndWait(path);
  // The caption is the document ID, then the path in parentheses, then the application name.
  EXPECT_EQ(form->windowTitle().toStdString(), form->Document()->ID() + " (" + path + ") - Velnor");
  EXPECT_EQ(form->CurrentPreview(), form->DocumentPreview());
  EXPECT_FALSE(form->LogoPanel()->isVisible());
  EXPECT_FALSE(form->StructurePanel()->isVisible()) << "a plain file has no tree";
  EXPECT_TRUE(form->Action("actPrint")->isEnabled());
  EXPECT_TRUE(form->DocumentPreview()->Browser()->Html().contains(form->Document()->ID().c_str()));

  form->CloseDocument();
  EXPECT_EQ(form->windowTitle(), "Velnor");
  EXPECT_EQ(form->CurrentPreview(), nullptr);
  EXPECT_TRUE(form->LogoPanel()->isVisible());
  EXPECT_FALSE(form->Action("actPrint")->isEnabled());
  EXPECT_TRUE(errors.empty());
}

// The window is repainted when the page has started loading, not before; an open that fails
// leaves the window painting.
TEST_F(MainWindowTest, WindowRepaintsOnceThePageHasStarted) {
  NewForm();
  form->OpenDocument(Invoice("first.isdoc"));
  TWebView* page = form->DocumentPreview()->Browser();
  ASSERT_FALSE(page->IsLoaded()) << "a page loads after the open";
  EXPECT_FALSE(form->updatesEnabled());
  QSignalSpy started(page, &TWebView::pageStarted);
  // Updates come back on once pageStarted is emitted, which happens before the page has finished
  // loading.
  ASSERT_TRUE(WaitFor(started));
  EXPECT_TRUE(form->updatesEnabled());
  WaitForPage(page);

  std::string xml = BuildInvoice(InvoiceSpec());
  // Inserting an empty Unknown element before the first ID makes the file fail, so the open ends
  // in EAbort, and updates must still be on afterwards.
  xml.replace(xml.find("<ID>"), 4, "<Unknown/><ID>");
  WriteFile(dir.File("broken.isdoc"), xml);
  EXPECT_THROW(form->OpenDocument(dir.File("broken.isdoc")), EAbort);
  EXPECT_TRUE(form->updatesEnabled());
}

TEST_F(MainWindowTest, PathPostedBeforeTheRestoreOpensOnceAfterIt) {
  const std::string path = Invoice("posted.isdoc");
  // With false, the window leaves restoring its settings to the test, so the posted path has to
  // wait until then.
  NewForm(false);
  QSignalSpy opened(form.get(), &TVelnorForm::documentOpened);
  form->PostOpenDocument(path);
  // Running the event loop shows that the posted open is held back, not merely queued.
  QCoreApplication::processEvents();
  EXPECT_EQ(opened.count(), 0) << "nothing opens before the settings are restored";
  // Restoring the settings opens the held path within the call itself.
  form->RestoreSettings();
  EXPECT_EQ(opened.count(), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(opened.count(), 1);
  EXPECT_EQ(form->Document()->FileName(), path);
}

TEST_F(MainWindowTest, DocumentNamedAtStartIsShownInTheViewPreparedForIt) {
  const std::string path = Invoice("named.isdoc");
  NewForm();
  QSignalSpy opened(form.get(), &TVelnorForm::documentOpened);
  // After the settings have been restored, a posted path opens through the event loop, so the test
  // waits for documentOpened.
  form->PostOpenDocument(path);
  ASSERT_TRUE(WaitFor(opened));
  TWebView* view = form->DocumentPreview()->Browser();
  WaitForPage(view);
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->Html().contains(form->Document()->ID().c_str()));
  EXPECT_EQ(form->findChildren<TWebView*>().size(), 1) << "no second view left behind";
}

TEST_F(MainWindowTest, OnlyTheLastPageAskedForCountsAsLoaded) {
  TWebView view;
  view.show();
  QSignalSpy ready(&view, &TWebView::pageReady);
  // Two pages are requested back to back. pageReady and IsLoaded must refer to the second, and the
  // shown text confirms which one loaded.
  view.SetHtml("<p>first</p>");
  view.SetHtml("<p>second</p>");
  ASSERT_TRUE(WaitFor(ready));
  EXPECT_TRUE(view.IsLoaded());
  QString text;
  // toPlainText answers through a callback, so text stays a null string until it runs; the wait
  // polls for that for up to 30 seconds.
  view.page()->toPlainText([&](const QString& shown) { text = shown; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !text.isNull(); }, 30000));
  EXPECT_EQ(text.trimmed(), "second");
}

TEST_F(MainWindowTest, SecondDocumentClosesTheFirst) {
  const std::string first = Invoice("first.isdoc"), second = Invoice("second.isdoc");
  NewForm();
  OpenAndWait(first);
  QSignalSpy closed(form.get(), &TVelnorForm::documentClosed);
  OpenAndWait(second);
  EXPECT_GE(closed.count(), 1);
  EXPECT_EQ(form->Document()->FileName(), second);
  EXPECT_NE(form->windowTitle().toStdString().find(second), std::string::npos);
}

TEST_F(MainWindowTest, FailingDocumentShowsErrorPreviewAndLogsOneRecord) {
  std::string xml = BuildInvoice(InvoiceSpec());
  xml.replace(xml.find("<ID>"), 4, "<Unknown/><ID>");  // an element the schema does not know
  const std::string path = dir.File("broken.isdoc");
  WriteFile(path, xml);
  NewForm();
  // The loader shows its findings and ends the open silently.
  EXPECT_THROW(form->OpenDocument(path), EAbort);
  // The failed open leaves an error preview as the current preview, and its page lists the
  // findings that name the unknown element.
  auto* preview = dynamic_cast<TISDocErrorPreview*>(form->CurrentPreview());
  ASSERT_NE(preview, nullptr);
  WaitForPage(preview->Browser());
  EXPECT_TRUE(preview->Browser()->Html().contains("Unknown"));
  EXPECT_EQ(form->windowTitle(), "Velnor");
  EXPECT_FALSE(form->LogoPanel()->isVisible());
  EXPECT_TRUE(form->Action("actClose")->isEnabled());
  EXPECT_TRUE(form->Action("actSaveAs")->isEnabled()) << "the findings can be saved";
  // Each log record starts with a Bug element, and the one failed open must add exactly one
  // record.
  const std::string log = ReadFile(dir.File("ISDOCLog.xml"));
  size_t records = 0;
  // Counts matches by searching again from one character past each match.
  for (size_t at = log.find("<Bug>"); at != std::string::npos; at = log.find("<Bug>", at + 1)) ++records;
  EXPECT_EQ(records, 1u);

  // The window stays usable for the next document.
  OpenAndWait(Invoice("good.isdoc"));
  EXPECT_EQ(form->CurrentPreview(), form->DocumentPreview());
}

TEST_F(MainWindowTest, HostileFilesGiveAnErrorAndLeaveTheWindowUsable) {
  NewForm();
  // The files are empty, not XML, XML declaring an external entity, and a truncated archive; none
  // of them may change the caption.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty.isdoc", ""},
      {"text.isdoc", "not xml at all"},
      {"entity.isdoc", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                       "<Invoice xmlns=\"http://isdoc.cz/namespace/invoice\" version=\"5.3\">&e;</Invoice>"},
      {"broken.isdocx", "PK\x03\x04 truncated"},
  };
  for (const auto& [name, bytes] : files) {
    const std::string path = dir.File(name);
    WriteFile(path, bytes);
    // A failure may end silently with EAbort, which requires the error preview to be current, or
    // with another exception, which must carry a message. An open that succeeds fails the test.
    try {
      form->OpenDocument(path);
      ADD_FAILURE() << name << " opened";
    } catch (const EAbort&) {
      EXPECT_NE(dynamic_cast<TISDocErrorPreview*>(form->CurrentPreview()), nullptr) << name;
    } catch (const std::exception& error) {
      EXPECT_FALSE(std::string(error.what()).empty()) << name;
    }
    EXPECT_EQ(form->windowTitle(), "Velnor") << name;
  }
  OpenAndWait(Invoice("good.isdoc"));
  EXPECT_EQ(form->CurrentPreview(), form->DocumentPreview());
}

TEST_F(MainWindowTest, DropOfThreeFilesOpensTheFirst) {
  const std::string a = Invoice("a.isdoc"), b = Invoice("b.isdoc"), c = Invoice("c.isdoc");
  NewForm();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b)),
                QUrl::fromLocalFile(QString::fromStdString(c))});
  QSignalSpy opened(form.get(), &TVelnorForm::documentOpened);
  // As a drag from a file manager arrives: enter, then drop.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &enter);
  // The window has to accept the drag enter; a real drag would not deliver the drop otherwise.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &drop);
  ASSERT_TRUE(WaitFor(opened));
  // Extra event processing gives any queued opens of the second and third files a chance to run;
  // the count must still be one and the document the first file.
  QCoreApplication::processEvents();
  EXPECT_EQ(opened.count(), 1);
  EXPECT_EQ(form->Document()->FileName(), a);
}

TEST_F(MainWindowTest, ApplyingUnchangedOptionsDoesNothingAndChangedOnesRerender) {
  NewForm();
  OpenAndWait(Invoice("options.isdoc"));
  TISDocXSLDocumentPreview* preview = form->DocumentPreview();
  const int renders = preview->RenderCount();
  ASSERT_TRUE(preview->OptionsPanelVisible()) << "first run shows the options";
  // Applying with nothing changed must neither render again nor write the option to the settings
  // file.
  preview->findChild<QPushButton*>("btnXSLOptionsApply")->click();
  EXPECT_EQ(preview->RenderCount(), renders);
  EXPECT_EQ(SettingsText().find("XSLPreviewShowXMLTab"), std::string::npos) << "nothing saved";

  // Unchecking the XML tab option and applying renders once more, hides the tab and stores the
  // option as FALSE.
  preview->findChild<QCheckBox*>("chkXSLPreviewShowXMLTab")->setChecked(false);
  preview->findChild<QPushButton*>("btnXSLOptionsApply")->click();
  EXPECT_EQ(preview->RenderCount(), renders + 1);
  EXPECT_TRUE(preview->OptionsApplied());
  EXPECT_FALSE(preview->Pages()->isTabVisible(preview->Pages()->indexOf(reinterpret_cast<QWidget*>(preview->XmlTab()))));
  EXPECT_NE(SettingsText().find("XSLPreviewShowXMLTab=FALSE"), std::string::npos);
}

// The XML tab is made when first chosen, in its place and under its header, with the source.
TEST_F(MainWindowTest, XmlTabIsMadeWhenChosen) {
  NewForm();
  OpenAndWait(Invoice("xmltab.isdoc"));
  QTabWidget* pages = form->DocumentPreview()->Pages();
  // Before the tab is chosen, only a widget named tabXML holds its place and no TISDocXmlTab
  // exists yet.
  EXPECT_EQ(form->DocumentPreview()->findChild<TISDocXmlTab*>(), nullptr);
  const int index = pages->indexOf(form->DocumentPreview()->findChild<QWidget*>("tabXML"));
  ASSERT_GE(index, 0);
  EXPECT_EQ(pages->tabText(index), "XML");
  // Choosing that index creates the real tab, which must take the same index, become current and
  // show the document source in its editor.
  pages->setCurrentIndex(index);
  TISDocXmlTab* tab = form->DocumentPreview()->findChild<TISDocXmlTab*>();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(pages->indexOf(tab), index);
  EXPECT_EQ(pages->currentWidget(), tab);
  EXPECT_TRUE(tab->Editor()->toPlainText().contains(form->Document()->ID().c_str()));
}

TEST_F(MainWindowTest, SettingsSurviveARestart) {
  // These stored values need correcting on load: an UpdateMode of 7, a boolean written as yes,
  // PO_Default as n, and an unknown language code.
  WriteSettings({{"UpdateMode", "7"}, {"ShowMessAfterExport", "yes"}, {"PO_Default", "n"},
                 {"PO_Left", "25"}, {"Language", "xx"}});
  NewForm();
  EXPECT_NE(SettingsText().find("ExportCmd="), std::string::npos) << "the default command is written at once";
  // The window reads 7 as 1 and xx as cs, and the print options read n as false while keeping the
  // left margin of 25.
  EXPECT_EQ(form->UpdateMode(), 1);
  EXPECT_EQ(form->Language(), "cs") << "an unknown language falls back";
  EXPECT_FALSE(form->PrintOptions().Default);
  EXPECT_EQ(form->PrintOptions().Left, 25);
  form->close();
  form.reset();

  // Closing and destroying the window wrote the settings back in normal form: TRUE and FALSE, the
  // corrected values and the installed version.
  const std::string text = ReadFile(settingsFile);
  for (const char* line : {"UpdateMode=1", "ShowMessAfterExport=TRUE", "PO_Default=FALSE",
                           "InstalledVersion=2.0.31", "Language=cs", "AutoUpdate=TRUE"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // A second run with language sk and auto update off must show translated action texts and an
  // unchecked auto update action, and the left margin of 25 is still expected.
  WriteSettings({{"Language", "sk"}, {"AutoUpdate", "FALSE"}});
  NewForm();
  EXPECT_EQ(form->Language(), "sk");
  EXPECT_FALSE(form->Action("actAutoUpdate")->isChecked());
  EXPECT_EQ(form->Action("actOpen")->text(), "Otvoriť");
  EXPECT_EQ(form->PrintOptions().Left, 25);
}

TEST_F(MainWindowTest, SearchHistoryIsSharedByThePreviewsAndKeptAcrossRuns) {
  // The history is one string with each entry ended by a pipe, so this value holds two entries in
  // stored order.
  WriteSettings({{"XMLPreviewFindText", "IBAN|Faktura|"}});
  NewForm();
  OpenAndWait(Invoice("history.isdoc"));
  form->DocumentPreview()->XmlTab();  // made on first use
  auto* combo = form->DocumentPreview()->findChild<QComboBox*>("cbFindTextHistory");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "IBAN");
  combo->insertItem(0, "DIČ");
  form->close();  // the preview writes its list back, the window stores it
  form.reset();
  // Only the ASCII start of the new first entry is matched, so the check does not depend on how
  // the settings file writes the non-ASCII letter.
  EXPECT_NE(ReadFile(settingsFile).find("XMLPreviewFindText=DI"), std::string::npos) << ReadFile(settingsFile);
}

TEST_F(MainWindowTest, SettingsFileIsReadableByItsOwnerOnly) {
  NewForm();
  form->close();
  form.reset();
  // Masking with perms::all compares only the permission bits, which must be exactly owner read
  // and write.
  EXPECT_EQ(std::filesystem::status(settingsFile).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(MainWindowTest, PrintedPagesCarryTheDefaultFooter) {
  NewForm();
  OpenAndWait(Invoice("long.isdoc", 40));
  // A custom footer is set, but while Default is on the printed footer must still be the default
  // page numbering.
  form->PrintOptions().Footer = "ignored while Default is set";
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = dir.File("printed.pdf");
  printer->setOutputFileName(QString::fromStdString(pdf));
  bool done = false, ok = false;
  form->DocumentPreview()->PrintTo(printer, [&](bool result) { done = true, ok = result; });
  QSignalSpy never(form.get(), &TVelnorForm::documentClosed);
  // The spy on documentClosed only serves to process events while waiting: up to 600 rounds of 100
  // ms, 60 seconds in all, ending early once done is set.
  for (int i = 0; i < 600 && !done; ++i) never.wait(100);
  ASSERT_TRUE(done);
  ASSERT_TRUE(ok);
  printer.reset();  // finishes the file

  // Gets one page's text by running pdftotext with the same first and last page and output to
  // standard output.
  auto text = [&](int page) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-f", QString::number(page), "-l", QString::number(page),
                                  QString::fromStdString(pdf), "-"});
    pdftotext.waitForFinished(30000);
    return pdftotext.readAllStandardOutput().toStdString();
  };
  const std::string first = text(1);
  ASSERT_NE(first.find("Strana 1 z "), std::string::npos) << first;
  // The total follows the 11-character prefix, and stoi reads its digits and stops at the first
  // non-digit.
  const int pages = std::stoi(first.substr(first.find("Strana 1 z ") + 11));
  EXPECT_GE(pages, 2) << "forty lines fill more than a page";
  // The last page must carry its own number with the same total.
  EXPECT_NE(text(pages).find("Strana " + std::to_string(pages) + " z " + std::to_string(pages)),
            std::string::npos);
}

// No page folder can be made while fn runs (the page is then served from memory).
void WithoutPageFolder(const std::function<void()>& fn) {
  namespace fs = std::filesystem;
  const fs::path folder = TWebView::PageFolderPath().toStdString();
  // An existing folder is renamed with an -away suffix, so it cannot be reused while fn runs.
  const fs::path away = folder.string() + "-away";
  if (!folder.empty()) fs::rename(folder, away);
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), temp = qgetenv("TMPDIR");
  // Both variables point below /dev/null, which is not a directory, so no folder can be created
  // under them.
  qputenv("XDG_RUNTIME_DIR", "/dev/null/none");
  qputenv("TMPDIR", "/dev/null/none");
  fn();
  // A variable that was unset beforehand comes back from qgetenv as a null array, so it is unset
  // again instead of being set to empty.
  auto restore = [](const char* name, const QByteArray& value) {
    if (value.isNull()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  };
  restore("XDG_RUNTIME_DIR", runtime);
  restore("TMPDIR", temp);
  // The moved folder is deleted, so a later page has to make a fresh one.
  if (!folder.empty()) fs::remove_all(away);
}

TEST_F(MainWindowTest, PageReachesNothingButItself) {
  UiApp();
  // A local server catches any request the page sends to it, so a connection would show that a
  // request got out.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  const QString port = QString::number(server.serverPort());
  // Another page's file is no part of this one.
  TWebView other;
  other.SetHtml("<p>other</p>");
  WaitForPage(&other);
  ASSERT_TRUE(other.url().isLocalFile());
  // The page asks that server for a stylesheet and an image, loads a local system file as an
  // image, frames the other view's page file, and has a script that sets the title.
  const QByteArray html = ("<html><head><link rel=stylesheet href='http://127.0.0.1:" + port + "/a.css'></head>"
                           "<body><img src='http://127.0.0.1:" + port + "/b.png'><img src='file:///etc/hosts'>"
                           "<iframe src='" + other.url().toString() + "'></iframe>"
                           "<script>document.title='ran'</script></body></html>").toUtf8();
  auto check = [&](const char* how) {
    SCOPED_TRACE(how);
    TWebView view;
    view.resize(400, 300);
    view.show();
    // check returns the number of requests the view blocked during this one load, taken as the
    // change in its counter.
    const int blocked = view.BlockedRequests();
    view.SetHtml(html);
    WaitForPage(&view);
    QCoreApplication::processEvents();
    // No connection may be waiting, and none may arrive within a further 200 ms.
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(server.waitForNewConnection(200));
    EXPECT_NE(view.title(), "ran") << "scripts do not run";
    return view.BlockedRequests() - blocked;
  };
  // A page file's requests are refused by the engine before they reach our guard.
  check("from a file");
  // A page from memory: our guard refuses them.
  WithoutPageFolder([&] { EXPECT_GE(check("from memory"), 2); });
}

// Pages reach the engine as files: only the user can read them, and each goes with its view or
// its next page. Where no file can be written the page is served from memory instead.
TEST_F(MainWindowTest, PageFilesAreTheUsersAloneAndGoWithTheirPage) {
  namespace fs = std::filesystem;
  UiApp();
  auto view = std::make_unique<TWebView>();
  // A title with non-ASCII letters checks that the page file is read as UTF-8.
  const QByteArray one = "<title>Příliš žluťoučký kůň</title><p>one</p>";
  view->SetHtml(one);
  WaitForPage(view.get());
  // The expected title is the bytes after the 7-character <title> tag up to the first closing tag,
  // decoded as UTF-8.
  EXPECT_EQ(view->title(), QString::fromUtf8(one.mid(7, one.indexOf("</") - 7)));
  ASSERT_TRUE(view->url().isLocalFile()) << view->url().toString().toStdString();
  const fs::path first = view->url().toLocalFile().toStdString();
  const fs::path folder = TWebView::PageFolderPath().toStdString();
  EXPECT_EQ(first.parent_path(), folder);
  // The folder must be owner-only 0700 and the page file owner read and write, 0600.
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(first).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFile(first.string()), "\xEF\xBB\xBF" + one.toStdString()) << "marked as UTF-8";

  // A new page replaces the old file, and destroying the view removes the last one.
  view->SetHtml("<p>two</p>");
  WaitForPage(view.get());
  const fs::path second = view->url().toLocalFile().toStdString();
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(ReadFile(second.string()), "\xEF\xBB\xBF<p>two</p>");
  view.reset();
  EXPECT_FALSE(fs::exists(second));

  // A new folder clears away those of runs that ended without removing theirs.
  auto other = std::make_unique<TWebView>();
  other->SetHtml("<p>other</p>");
  const fs::path base = folder.parent_path();
  // Three stale folders: one with a process id the sweep is expected to treat as ended, one with
  // this process's own id, and one whose name has no id at all. Only the first may be removed.
  const fs::path ended = base / "velnor-pages-2147483646-AbC123";
  const fs::path alive = base / ("velnor-pages-" + std::to_string(getpid()) + "-AbC123");
  const fs::path unknown = base / "velnor-pages-notes";
  for (const fs::path& path : {ended, alive, unknown}) {
    fs::create_directories(path);
    WriteFile((path / "page-1.html").string(), "<p>left</p>");
  }
  // Moving the current folder away makes the next SetHtml create a new folder, and that is when
  // the sweep runs.
  fs::rename(folder, folder.string() + "-moved");
  other->SetHtml("<p>other again</p>");
  EXPECT_NE(TWebView::PageFolderPath().toStdString(), folder.string());
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(alive));
  EXPECT_TRUE(fs::exists(unknown));
  other.reset();
  for (const fs::path& path : {alive, unknown, fs::path(folder.string() + "-moved")}) fs::remove_all(path);

  TWebView memory;
  // While no folder can be made, the page is served under the velnor scheme and still shows its
  // title.
  WithoutPageFolder([&] {
    memory.SetHtml("<title>from memory</title>");
    WaitForPage(&memory);
    EXPECT_EQ(memory.url().scheme(), "velnor");
    EXPECT_EQ(memory.title(), "from memory");
  });
  // With the variables restored, the next page goes into a newly made folder again.
  memory.SetHtml("<p>three</p>");
  WaitForPage(&memory);
  EXPECT_TRUE(memory.url().isLocalFile()) << "a new folder once one can be made";
}

}  // namespace
}  // namespace velnor::test
