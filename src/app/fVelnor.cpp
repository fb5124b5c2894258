/*
 * The main window: it builds its commands, menus, toolbar, panels and status bar once, restores
 * its settings at construction or when the caller asks, and opens documents into a splitter of
 * structure tree and preview. OpenDocument closes the previous document, loads the new one,
 * verifies its signatures with revocation answers deferred, and shows the worst signature's
 * verdict in a coloured status band that RevocationSettled redraws later. Background work (the
 * daily update check, the trusted-list refresh and the start-up notification) goes through
 * PostAfterFirstPage, so that with a document named at start it waits until that document's page
 * is shown. Server notifications run on worker threads that ReapNotifications joins, or at exit
 * abandons after one second. A 200 ms timer recomputes which commands are enabled.
 */
#include "app/fVelnor.h"

#include <ctime>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QSvgWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <ctime>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "app/uAccessibility.h"
#include "app/uIcons.h"
#include "app/uQtCatalogues.h"
#include "app/uVelnorUpdateUI.h"
#include "core/uErrors.h"
#include "core/uExceptions.h"
#include "core/uISDoc.h"
#include "core/uPdfReader.h"
#include "core/uXMLUtils.h"
#include "settings/qt/fAbout.h"
#include "settings/qt/fShowMessageForm.h"
#include "settings/qt/fUpdateSettings.h"
#include "settings/qt/uKeyring.h"
#include "settings/uDesktopRecent.h"
#include "settings/uExportCommand.h"
#include "settings/uFunc.h"
#include "signature/qt/fCertificateView.h"
#include "signature/qt/fSignatureShow.h"
#include "signature/uSignature.h"
#include "app/uRevocationWatch.h"
#include "net/uHttp.h"
#include "update/qt/fUpdateQuestionForm.h"
#include "update/uUpdateList.h"
#include "views/rErrorPreview.h"
#include "views/rListStructureView.h"
#include "views/rPdfPreview.h"
#include "views/rPicturePreview.h"
#include "views/rSupplementPreview.h"
#include "views/rTextPreview.h"
#include "views/rUnknownPreview.h"
#include "views/rXSLDocPreview.h"
#include "views/uQtText.h"
#include "views/uSavePath.h"
#include "views/uWebView.h"

namespace velnor {

namespace fs = std::filesystem;

namespace {

// Background filling is switched on first, or the palette's window colour would not be painted
// behind the widget; the rest of the widget's palette is kept.
void SetBackground(QWidget* widget, const QColor& color) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
}

}  // namespace

// ====================================================================== creation

TVelnorForm::TVelnorForm(FormStoragePtr storage, bool restoreNow, QWidget* parent)
    : QMainWindow(parent), storage_(std::move(storage)) {
  setObjectName("VelnorForm");
  setWindowTitle(QStringLiteral("Velnor"));
  setMinimumSize(640, 480);
  resize(1024, 768);
  setAcceptDrops(true);

  // messages_ lives as long as the window: CloseDocument only clears it, and the destructor
  // releases it after the document is closed.
  messages_ = std::make_shared<TISDocValidMessages>(NewContext());
  auto dispatcher = std::make_shared<TQtMainThreadDispatcher>();
  update_ = std::make_unique<TVelnorUpdate>(NewUpdateContext(), dispatcher,
                                            std::make_shared<TVelnorUpdateUI>(this, dispatcher));
  update_->SetFormStorage(storage_);

  // Menus and the toolbar find actions by name through Action, which gives null for a name not yet
  // made, so CreateActions must run first; the status labels exist before anything below updates
  // the signature status.
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateClient();
  CreateStatusBar();
  // The one action CreateActions leaves without a slot; it is connected here.
  connect(Action("actShowSignature"), &QAction::triggered, this, &TVelnorForm::actShowSignatureExecute);
  InstallCertificateOpenHandler(this, storage_);
  InstallAccessibleNames(this);

  // Commands are enabled by the state of the moment: recomputed whenever the window is idle.
  auto* idle = new QTimer(this);
  // Every 200 ms the enabled state of all commands is recomputed, which also catches changes that
  // send no signal, such as the export folder disappearing from disk.
  idle->setInterval(200);
  connect(idle, &QTimer::timeout, this, &TVelnorForm::ActionManagerUpdate);
  idle->start();
  // Installed on the application, so the filter sees events of every object; the destructor
  // removes it before the members go.
  qApp->installEventFilter(this);

  // With restoreNow false the caller must call RestoreSettings later; until then settingsRestored_
  // stays false and a document posted through PostOpenDocument waits in pendingFileName_.
  if (restoreNow) RestoreSettings();
  ActionManagerUpdate();
}

TVelnorForm::~TVelnorForm() {
  afterFirstPage_.clear();  // the start-up work still waiting for a page is not begun now
  qApp->removeEventFilter(this);
  update_.reset();  // a check under way stops before the settings it reads go
  trustUpdater_.reset();  // a refresh under way stops at its next network event
  // Runs while messages_ still exists; CloseDocument clears the messages only when they are there.
  CloseDocument();
  messages_.reset();
  // Waits at most one second in all for unfinished notification threads, then detaches the rest.
  ReapNotifications(true);
  // The copies of nested documents made through NewTempFileName are removed last, once no preview
  // reads them.
  for (const std::string& file : tempFiles_) CFXFileUtils::DeleteIfExists(file);
}

// Each call makes a new context bound to this window; previews, signatures and documents each get
// their own.
IVelnorContextPtr TVelnorForm::NewContext() { return std::make_shared<TVelnorContext>(this); }

// The context gets the address of connection_, so it reads the window's settings as they are when
// used, unlike the copy a notification thread takes.
IISDocUpdateContextPtr TVelnorForm::NewUpdateContext() {
  return std::make_shared<TISDocUpdateContext>(&connection_);
}

// The caption id is kept, not only the translated text, so TranslateTexts can translate the
// caption again after a language change. Added to the window, the action's shortcut works even
// when it sits in no menu or toolbar; a second action of the same name would replace the first in
// actions_.
QAction* TVelnorForm::NewAction(const char* name, const char* captionId, const QString& icon,
                                const QKeySequence& shortcut) {
  auto* action = new QAction(this);
  action->setObjectName(name);
  action->setText(Q(captionId));
  ActionCaptionIds[action] = captionId;
  if (!icon.isEmpty()) action->setIcon(CommandIcon(icon, QString()));
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  actions_[name] = action;
  addAction(action);
  return action;
}

// Null for an unknown name; most callers use the result unchecked, so every name they pass must be
// one made in CreateActions.
QAction* TVelnorForm::Action(const char* name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

// Each command is connected as it is made; actQuit goes through QWidget::close, so quitting runs
// closeEvent just as closing the window does.
void TVelnorForm::CreateActions() {
  connect(NewAction("actOpen", N_("Otevřít"), "open", QKeySequence("Ctrl+O")), &QAction::triggered,
          this, &TVelnorForm::actOpenExecute);
  connect(NewAction("actClose", N_("Zavřít"), "close", QKeySequence("Ctrl+W")), &QAction::triggered,
          this, &TVelnorForm::CloseDocument);
  connect(NewAction("actExportToPath", N_("Uložit do zadané cesty"), "export-to-folder", QKeySequence("Ctrl+X")),
          &QAction::triggered, this, &TVelnorForm::ExportToPath);
  connect(NewAction("actExport", N_("Exportovat dokument"), "export", QKeySequence("Ctrl+E")),
          &QAction::triggered, this, &TVelnorForm::actExportExecute);
  connect(NewAction("actPrint", N_("Tisknout"), "print", QKeySequence("Ctrl+P")), &QAction::triggered,
          this, &TVelnorForm::actPrintExecute);
  connect(NewAction("actSaveAsPdf", N_("Uložit jako PDF…"), QString(), QKeySequence("Ctrl+Shift+S")),
          &QAction::triggered, this, &TVelnorForm::actSaveAsPdfExecute);
  connect(NewAction("actClearRecent", N_("Vymazat seznam"), QString(), QKeySequence()), &QAction::triggered,
          this, &TVelnorForm::ClearRecent);
  connect(NewAction("actQuit", N_("Ukončit"), "quit", QKeySequence("Ctrl+Q")), &QAction::triggered,
          this, &QWidget::close);
  connect(NewAction("actOpenAs", N_("Zobrazit přílohu"), "attachment-open", QKeySequence("Ctrl+Alt+O")),
          &QAction::triggered, this, &TVelnorForm::actOpenAsExecute);
  connect(NewAction("actSaveAs", N_("Uložit přílohu"), "attachment-save", QKeySequence("Ctrl+Alt+S")),
          &QAction::triggered, this, &TVelnorForm::actSaveAsExecute);
  NewAction("actShowSignature", N_("Certifikát"), "signature-error", QKeySequence("Ctrl+I"));
  connect(NewAction("actPreviewOptions", N_("Možnosti náhledu"), "preview-options", QKeySequence("Ctrl+M")),
          &QAction::triggered, this, &TVelnorForm::actPreviewOptionsExecute);
  connect(NewAction("actUpdateSettings", N_("Nastavení"), "settings", QKeySequence("Ctrl+S")),
          &QAction::triggered, this, &TVelnorForm::actUpdateSettingsExecute);
  connect(NewAction("actRunUpdate", N_("Zkontrolovat aktualizace"), "update", QKeySequence()),
          &QAction::triggered, this, &TVelnorForm::RunUpdateCheck);
  // Checkable and without a slot: only its checked state matters, set from storage in
  // RestoreSettings and read by the daily check, the settings dialog and SaveSettings.
  QAction* autoUpdate = NewAction("actAutoUpdate", N_("Automatické aktualizace"), QString(), QKeySequence());
  autoUpdate->setCheckable(true);
  autoUpdate->setChecked(true);
  connect(NewAction("actExportDir", N_("Složka pro export"), QString(), QKeySequence()),
          &QAction::triggered, this, &TVelnorForm::actExportDirExecute);
  connect(NewAction("actAbout", N_("O aplikaci..."), "about", QKeySequence(Qt::Key_F1)),
          &QAction::triggered, this, &TVelnorForm::actAboutExecute);
}

void TVelnorForm::CreateMenus() {
  // Every top-level menu's caption id is recorded so TranslateTexts can retitle it.
  auto menu = [this](const char* captionId) {
    QMenu* m = menuBar()->addMenu(Q(captionId));
    MenuCaptionIds[m] = captionId;
    return m;
  };
  QMenu* file = menu(N_("Soubor"));
  file->setObjectName("mmFile");
  file->addAction(Action("actOpen"));
  // A submenu made with addMenu bypasses the lambda, so its caption id is recorded by hand; its
  // items are rebuilt each time it is about to show.
  mmRecent_ = file->addMenu(Q(N_("Naposledy otevřené")));
  mmRecent_->setObjectName("mmRecent");
  MenuCaptionIds[mmRecent_] = N_("Naposledy otevřené");
  connect(mmRecent_, &QMenu::aboutToShow, this, &TVelnorForm::FillRecentMenu);
  file->addAction(Action("actClose"));
  file->addAction(Action("actExportToPath"));
  file->addAction(Action("actExport"));
  file->addSeparator();
  file->addAction(Action("actPrint"));
  file->addAction(Action("actSaveAsPdf"));
  file->addSeparator();
  file->addAction(Action("actQuit"));
  QMenu* supplement = menu(N_("Příloha"));
  supplement->setObjectName("mmSupplement");
  supplement->addAction(Action("actOpenAs"));
  supplement->addAction(Action("actSaveAs"));
  mmSignatureCert_ = menu(N_("Certifikát"));
  mmSignatureCert_->setObjectName("mmCertificate");
  mmSignatureCert_->addAction(Action("actShowSignature"));
  QMenu* tools = menu(N_("Nástroje"));
  tools->setObjectName("mmTools");
  tools->addAction(Action("actRunUpdate"));
  tools->addSeparator();
  tools->addAction(Action("actPreviewOptions"));
  tools->addSeparator();
  tools->addAction(Action("actUpdateSettings"));
  QMenu* help = menu(N_("Nápověda"));
  help->setObjectName("mmHelp");
  help->addAction(Action("actAbout"));
}

void TVelnorForm::CreateToolBar() {
  tlbMainMenu_ = addToolBar(QString());
  tlbMainMenu_->setObjectName("tlbMainMenu");
  tlbMainMenu_->setMovable(false);
  tlbMainMenu_->setFloatable(false);
  tlbMainMenu_->setIconSize(QSize(32, 32));
  tlbMainMenu_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The toolbar cannot be moved, floated or hidden: its toggle entry is invisible and the window
  // offers no context menu, where a main window would list its toolbars.
  tlbMainMenu_->toggleViewAction()->setVisible(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  for (const char* name : {"actOpen", "actExportToPath", "actExport", "actPrint"})
    tlbMainMenu_->addAction(Action(name));
  tlbMainMenu_->addSeparator();
  tlbMainMenu_->addAction(Action("actShowSignature"));
  tlbMainMenu_->addSeparator();
  tlbMainMenu_->addAction(Action("actOpenAs"));
  tlbMainMenu_->addAction(Action("actSaveAs"));
  tlbMainMenu_->addSeparator();
  tlbMainMenu_->addAction(Action("actPreviewOptions"));
  tlbMainMenu_->addAction(Action("actUpdateSettings"));
  tlbMainMenu_->addSeparator();
  tlbMainMenu_->addAction(Action("actAbout"));
}

void TVelnorForm::CreateClient() {
  pnClient_ = new QWidget(this);
  pnClient_->setObjectName("pnClient");
  auto* client = new QHBoxLayout(pnClient_);
  client->setContentsMargins(6, 6, 6, 6);
  splStructure_ = new QSplitter(Qt::Horizontal, pnClient_);
  splStructure_->setObjectName("splStructure");
  splStructure_->setHandleWidth(5);
  splStructure_->setChildrenCollapsible(false);
  // The structure panel starts hidden; OpenDocument shows it only for a document with supplements
  // or a PDF, and CloseDocument hides it again.
  pnStructure_ = new QWidget(splStructure_);
  pnStructure_->setObjectName("pnStructure");
  pnStructure_->setMinimumWidth(120);
  auto* structure = new QVBoxLayout(pnStructure_);
  structure->setContentsMargins(0, 0, 0, 0);
  pnStructure_->setVisible(false);

  auto* preview = new QFrame(splStructure_);
  preview->setObjectName("pnPreview");
  preview->setFrameShape(QFrame::StyledPanel);
  SetBackground(preview, Qt::white);
  pnPreview_ = preview;
  auto* previewLayout = new QVBoxLayout(pnPreview_);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  pnImageMain_ = new QWidget(pnPreview_);
  pnImageMain_->setObjectName("pnImageMain");
  auto* logoLayout = new QVBoxLayout(pnImageMain_);
  auto* logo = new QSvgWidget(QStringLiteral(":/icons/logo.svg"), pnImageMain_);
  logo->setObjectName("imgMainPanel");
  // The logo's own size is scaled to fit 320 by 320 keeping its proportions, so a 400 by 200 hint
  // becomes 320 by 160; an invalid or empty hint gives a zero size.
  logo->setFixedSize(logo->sizeHint().isValid() && !logo->sizeHint().isEmpty()
                         ? logo->sizeHint().scaled(320, 320, Qt::KeepAspectRatio)
                         : QSize(0, 0));
  logoLayout->addStretch();
  logoLayout->addWidget(logo, 0, Qt::AlignCenter);
  logoLayout->addStretch();
  previewLayout->addWidget(pnImageMain_);
  splStructure_->addWidget(pnStructure_);
  splStructure_->addWidget(pnPreview_);
  // Only the preview grows with the window; the tree keeps its width.
  splStructure_->setStretchFactor(0, 0);
  splStructure_->setStretchFactor(1, 1);
  splStructure_->setSizes({kStructureWidth, 800});
  // Any drag of the splitter marks the width as the user's: SaveSettings stores it and later opens
  // stop fitting the tree to its names.
  connect(splStructure_, &QSplitter::splitterMoved, this, [this] { structureWidthChosen_ = true; });
  client->addWidget(splStructure_);
  setCentralWidget(pnClient_);
}

void TVelnorForm::CreateStatusBar() {
  pnStatusBottom_ = new QFrame(this);
  pnStatusBottom_->setObjectName("pnStatusBottom");
  auto* layout = new QHBoxLayout(pnStatusBottom_);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  // Each label gets this window as its event filter, so a double click on it can open the
  // signature details.
  auto label = [this, layout](const char* name) {
    auto* l = new QLabel(pnStatusBottom_);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setMinimumHeight(22);
    l->installEventFilter(this);
    layout->addWidget(l);
    return l;
  };
  lblStatusBarLabel_ = label("lblStatusBarLabel");
  lblStatusBar_ = label("lblStatusBar");
  QFont bold = lblStatusBar_->font();
  bold.setBold(true);
  lblStatusBar_->setFont(bold);
  lblStatusBarDesc_ = label("lblStatusBarDesc");
  // The description may be cut short rather than widen the window; it takes the spare width, and
  // the fixed right label holds the ellipsis UpdateStatusEllipsis shows when the description does
  // not fit.
  lblStatusBarDesc_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->setStretchFactor(lblStatusBarDesc_, 1);
  lblStatusBarRight_ = label("lblStatusBarRight");
  lblStatusBarRight_->setFixedWidth(28 + fontMetrics().horizontalAdvance(QStringLiteral(" ...   ")));
  statusBar()->setSizeGripEnabled(true);
  statusBar()->addWidget(pnStatusBottom_, 1);
  statusBar()->setContentsMargins(0, 0, 0, 0);
}

QLabel* TVelnorForm::StatusLabel(int index) const {
  // Indexes 0 to 3 follow the left-to-right order; any other index gives null.
  QLabel* labels[] = {lblStatusBarLabel_, lblStatusBar_, lblStatusBarDesc_, lblStatusBarRight_};
  return index >= 0 && index < 4 ? labels[index] : nullptr;
}

// ====================================================================== settings

void TVelnorForm::RestoreSettings() {
  FormStorage& s = *storage_;
  // The language is applied first; SetLanguage also retranslates every caption and redraws the
  // status bar.
  SetLanguage(CFXLang::NormalizeLanguage(s.ReadString("Language", CFXLang::DefaultLanguage())));
  installedVersion_ = s.ReadString("InstalledVersion", "");
  // Posted, not run: the step runs from the event loop, after TestMode below has been read into
  // connection_, which the step checks.
  PostInstallNotification();
  exportDir_ = s.ReadString("ExportDir", "");
  exportCmd_ = s.ReadString("ExportCmd", "");
  // An empty command is replaced by the default and written back at once, so storage holds a
  // command even before the window closes.
  if (exportCmd_.empty()) {
    exportCmd_ = DefaultExportCommand();
    s.WriteString("ExportCmd", exportCmd_);
  }
  showMessAfterExport_ = s.ReadBoolean("ShowMessAfterExport", true);
  connection_.UpdateURL = UpdateServerURL(UpdateBaseURL(&s), kUpdateListPath);
  connection_.FTPPassiveMode = s.ReadBoolean("FTPPassiveMode", true);
  connection_.ProxyType = s.ReadInteger("ProxyType", 1);
  connection_.ProxyHost = s.ReadString("ProxyHost", "");
  connection_.ProxyPort = s.ReadString("ProxyPort", "");
  connection_.ProxyUser = s.ReadString("ProxyUser", "");
  connection_.ProxyPassword = TProxyPasswordStore::Read(s);
  lastUpdateCheck_ = s.ReadDateTime("LastUpdateCheck", 0);
  printOptions_.Load(s);
  PreviewDetailsVisible = s.ReadBoolean("PreviewDetailsVisible", false);
  PreviewInfoPanelVisible = s.ReadBoolean("PreviewInfoPanelVisible", false);
  findHistory_.SetStorage(storage_);
  findHistory_.LoadSettings();
  recentFiles_.Load(s);
  Action("actAutoUpdate")->setChecked(s.ReadBoolean("AutoUpdate", true));
  updateMode_ = s.ReadInteger("UpdateMode", 1);
  // A stored mode outside 0 to 3 falls back to 1.
  if (updateMode_ < 0 || updateMode_ > 3) updateMode_ = 1;
  connection_.TestMode = s.ReadString("TestMode", "");

  // The window's own placement.
  const std::string geometry = s.ReadString("MainWindow.Geometry", "");
  // The geometry is stored as Base64; an empty value, or one restoreGeometry rejects, gets the
  // first-run placement.
  if (geometry.empty() || !restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(geometry)))) {
    PlaceForFirstRun();
  }
  int structureWidth = s.ReadInteger("pnStructure.Width", -1);
  // Only a stored width of 60 to 2000 pixels counts as chosen; with none or any other value the
  // default is used and stays unchosen, so SaveSettings will not store it.
  structureWidthChosen_ = structureWidth >= 60 && structureWidth <= 2000;
  if (!structureWidthChosen_) structureWidth = kStructureWidth;
  structureWidth_ = structureWidth;
  // The preview keeps at least 200 pixels: in a 1024-pixel window a width of 250 gives 250 and
  // 774, one of 900 gives 900 and 200.
  splStructure_->setSizes({structureWidth, std::max(200, width() - structureWidth)});

  SetTrustedListsEnabled(s.ReadBoolean("TrustedListsEnabled", true));

  // Set before the posts below, so any queued open that runs from now on opens at once instead of
  // waiting in pendingFileName_.
  settingsRestored_ = true;
  PostDailyUpdateCheck();
  PostTrustedListRefresh();
  // A path PostOpenDocument stored before the settings were read is opened now; it is moved out
  // and cleared so it opens only once.
  if (!pendingFileName_.empty()) {
    std::string path = std::move(pendingFileName_);
    pendingFileName_.clear();
    OpenFirstDocument(path);
  }
}

// Nothing stored yet: most of the screen, centred, so that an invoice page reads without scrolling
// sideways; capped so that a large monitor does not get a window across all of it.
void TVelnorForm::PlaceForFirstRun() {
  // Without any screen the window keeps the 1024 by 768 the constructor gave it.
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // Four fifths of the width up to 1400 and seven eighths of the height up to 1000, at least the
  // minimum size and at most the screen: on 1920 by 1040 available that is 1400 by 910, centred.
  const QSize size = QSize(std::min(available.width() * 4 / 5, 1400), std::min(available.height() * 7 / 8, 1000))
                         .expandedTo(minimumSize())
                         .boundedTo(available.size());
  resize(size);
  move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

// Wide enough to read the longest name in the tree, within reason: never under the usual width,
// never over two fifths of the window.
int TVelnorForm::FittedStructureWidth() const {
  // Without a tree, as for a document without supplements, the default width.
  QTreeWidget* tree = structureView_ ? structureView_->Tree() : nullptr;
  if (tree == nullptr) return kStructureWidth;
  // Room beyond the names: both frame edges, the vertical scroll bar, 8 pixels, and the panel
  // layout's side margins.
  int margins = 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width() + 8;
  if (const QLayout* layout = pnStructure_->layout()) {
    const QMargins m = layout->contentsMargins();
    margins += m.left() + m.right();
  }
  // Public on the view base class; QTreeView's answer counts the indentation of nested nodes.
  const int wanted = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0) + margins;
  // The upper bound is never below the lower one, as std::clamp needs; in a 1000-pixel window the
  // cap is 400, or kStructureWidth if that is larger, so a tree asking for 520 gets 400.
  return std::clamp(wanted, kStructureWidth, std::max(kStructureWidth, width() * 2 / 5));
}

void TVelnorForm::SaveSettings() {
  FormStorage& s = *storage_;
  s.WriteString("Language", CurrentLanguage());
  // The running program's version is stored, so the next start reads it back as InstalledVersion.
  s.WriteString("InstalledVersion", kProgramVersion);
  s.WriteString("ExportDir", exportDir_);
  s.WriteString("ExportCmd", exportCmd_);
  s.WriteBoolean("ShowMessAfterExport", showMessAfterExport_);
  s.WriteBoolean("FTPPassiveMode", connection_.FTPPassiveMode);
  s.WriteInteger("ProxyType", connection_.ProxyType);
  s.WriteString("ProxyHost", connection_.ProxyHost);
  s.WriteString("ProxyPort", connection_.ProxyPort);
  s.WriteString("ProxyUser", connection_.ProxyUser);
  // The proxy password goes through its own store, not a plain string entry.
  TProxyPasswordStore::Write(s, connection_.ProxyPassword);
  s.WriteDateTime("LastUpdateCheck", lastUpdateCheck_);
  s.WriteBoolean("AutoUpdate", Action("actAutoUpdate")->isChecked());
  printOptions_.Save(s);
  s.WriteBoolean("PreviewDetailsVisible", PreviewDetailsVisible);
  s.WriteBoolean("PreviewInfoPanelVisible", PreviewInfoPanelVisible);
  findHistory_.SaveSettings();
  recentFiles_.Save(s);
  s.WriteInteger("UpdateMode", updateMode_);
  s.WriteString("MainWindow.Geometry", saveGeometry().toBase64().toStdString());
  // On exit closeEvent closes the document first, and CloseDocument keeps the width while the
  // panel is still visible, so the width comes from there.
  const QList<int> sizes = splStructure_->sizes();
  // The panel is hidden again once the document is closed: its last width is kept.
  if (pnStructure_->isVisible() && !sizes.isEmpty()) structureWidth_ = sizes.first();
  // A width the user never chose is not kept: the next archive gets a tree fitted to its names.
  if (structureWidthChosen_) s.WriteInteger("pnStructure.Width", structureWidth_);
}

// ====================================================================== posted messages

void TVelnorForm::PostDailyUpdateCheck() {
  PostAfterFirstPage([this] {
    // Whether a check is due depends on the automatic-update switch, the update mode, the last
    // check time and now.
    const TDateTime now = NowLocal();
    if (!TVelnorUpdate::AutomaticCheckDue(Action("actAutoUpdate")->isChecked(), updateMode_,
                                          lastUpdateCheck_, now))
      return;
    update_->Check(false);
    lastUpdateCheck_ = now;  // whatever the check's outcome
  });
}

// The lists are refreshed at most once a day, in the background: an open never waits for
// the network, and uses the lists that are there.
void TVelnorForm::PostTrustedListRefresh() {
  PostAfterFirstPage([this] {
    // A test run reaches no server of the outside world.
    if (CFXTestMode::HasSwitch(connection_.TestMode, CFXTestMode::AnySwitch) && !TrustedListTestSourceSet())
      return;
    // Refreshed only when the lists are enabled and the current index is due at the present time.
    if (TrustedListsEnabled() && TrustedListRefreshDue(CurrentTrustIndex().get(), std::time(nullptr)))
      StartTrustedListRefresh();
  });
}

bool TVelnorForm::StartTrustedListRefresh(std::function<void()> done) {
  // The updater is made on first use and then reused, so the settings dialog and the daily refresh
  // share one.
  if (!trustUpdater_) trustUpdater_ = std::make_unique<TTrustedListUpdater>();
  return trustUpdater_->Start(ConnectionOf(NewUpdateContext()), [this, done](TTrustIndexPtr) {
    // The updater's callback is handed to the window's thread by a queued call bound to this
    // window, so done and the trustedListsRefreshed signal run there, and not at all once the
    // window is gone.
    QMetaObject::invokeMethod(this, [this, done] {
      if (done) done();
      emit trustedListsRefreshed();
    }, Qt::QueuedConnection);
  });
}

void TVelnorForm::PostOpenDocument(const std::string& path) {
  // Only for the first document: firstOpenPending_ is set now, not when the queued open runs, so
  // steps posted earlier through PostAfterFirstPage that have not yet run are held too.
  if (!document_) {
    // The page process starts on the other core while the document is read and checked.
    QMetaObject::invokeMethod(this, [this] { TWebView::PrepareSpare(this); }, Qt::QueuedConnection);
    firstOpenPending_ = true;
  }
  // If the settings are not restored yet the path waits; a later call before RestoreSettings
  // replaces it, so only the last one is opened.
  QMetaObject::invokeMethod(this, [this, path] {
    if (settingsRestored_) {
      OpenFirstDocument(path);
    } else {
      pendingFileName_ = path;
    }
  }, Qt::QueuedConnection);
}

// None of it is needed to show the document: with one named at start, its page comes first.
void TVelnorForm::PostAfterFirstPage(std::function<void()> step) {
  // The flag is read when the queued call runs, not when the step is posted: this lets the
  // start-up work posted by RestoreSettings wait for a document posted after it, before the event
  // loop turns.
  QMetaObject::invokeMethod(this, [this, step = std::move(step)] {
    if (firstOpenPending_) {
      afterFirstPage_.push_back(step);
    } else {
      step();
    }
  }, Qt::QueuedConnection);
}

void TVelnorForm::OpenFirstDocument(const std::string& path) {
  OpenDocument(path);
  // Also when the open failed: the work waits for no page that will not come.
  TWebView* page = documentPreview_ ? documentPreview_->Browser() : nullptr;
  // A page still loading releases the held steps when it is ready or when it is destroyed; each
  // connection fires once, and a second release finds nothing left to run.
  if (page && !page->IsLoaded()) {
    // Queued: a page that goes with the window calls nothing on a window half destroyed.
    const auto once = Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection);
    connect(page, &TWebView::pageReady, this, &TVelnorForm::FirstDocumentShown, once);
    connect(page, &QObject::destroyed, this, &TVelnorForm::FirstDocumentShown, once);
  } else {
    // A page already loaded, or none at all, releases the steps on the next turn of the event
    // loop.
    QMetaObject::invokeMethod(this, &TVelnorForm::FirstDocumentShown, Qt::QueuedConnection);
  }
}

void TVelnorForm::FirstDocumentShown() {
  firstOpenPending_ = false;
  // The list is moved out before the steps run, so a step that posts more work cannot change the
  // list being walked; with the flag clear, such work is no longer held.
  std::vector<std::function<void()>> steps = std::move(afterFirstPage_);
  afterFirstPage_.clear();
  for (const auto& step : steps) step();
}

void TVelnorForm::PostInstallNotification() {
  PostAfterFirstPage([this] {
    if (CFXTestMode::HasSwitch(connection_.TestMode, CFXTestMode::AnySwitch)) return;
    // An empty path means there is nothing to announce for this installed version.
    const std::string path = StartupNotificationPath(installedVersion_);
    if (!path.empty()) SendNotification(UpdateServerURL(UpdateBaseURL(storage_.get()), path));
  });
}

// ====================================================================== documents

void TVelnorForm::OpenDocument(const std::string& path) {
  // Any previous document is closed and its messages cleared before the new one is read.
  CloseDocument();
  messages_->Clear();
  {
    // The wait message lives until the end of the block, also when the load throws.
    std::unique_ptr<QWidget> wait = ShowWaitMessage(
        this, Translate("Prosím čekejte, probíhá ověření elektronického podpisu vystavitele dokladu."));
    SendNotification(UpdateServerURL(UpdateBaseURL(storage_.get()), kOpenDocumentNotificationPath));
    // The update question given to Create throws EAbort when called; if that leaves Create, the
    // block ends with the wait message closed and the path never added to the recent list.
    document_ = TISDocument::Create(
        path, NewContext(),
        [this](const IISDocumentPtr& document, const std::string& version, const std::string& file) {
          ShowUpdateQuestion(document, version, file);
        });
    signatures_ = std::make_unique<TISDocSignatures>(NewContext());
    IVelnorContextPtr context = NewContext();
    // The revocation-list setting is read through a fresh context.
    signatures_->SetCRLCheckEnabled(ReadCRLCheckEnabled(context));
    signatures_->SetRevocationDeferred(true);  // answers come later; the window never waits
    const TTrustConnection proxy = ConnectionOf(NewUpdateContext());
    // The proxy of the connection settings is set for the whole program before the document
    // reaches the signatures.
    SetProgramProxy({proxy.proxyType, proxy.host, proxy.port, proxy.user, proxy.password});
    signatures_->SetDocument(document_);
    // The watch keeps the raw pointer of signatures_, which is why CloseDocument resets the watch
    // first.
    revocationWatch_ = std::make_unique<TRevocationWatch>(signatures_.get());
    connect(revocationWatch_.get(), &TRevocationWatch::settled, this, &TVelnorForm::RevocationSettled);
    auto supplements = document_->Supplements();
    // An ISDOC.PDF always has a tree: the PDF itself is the invoice's first preview.
    if ((supplements && !supplements->IsEmpty()) || HasPdfExtension(document_->FileName())) {
      structureView_ = new TISDocListStructureView(pnStructure_);
      pnStructure_->layout()->addWidget(structureView_);
      structureView_->SetContext(NewContext());
      structureView_->SetDocument(document_);
      pnStructure_->setVisible(true);
      // A width the user did not choose is fitted to each document's names anew.
      if (!structureWidthChosen_) structureWidth_ = FittedStructureWidth();
      splStructure_->setSizes({structureWidth_, std::max(200, splStructure_->width() - structureWidth_)});
    }
    // The window shows the document in one repaint, once its page has started loading.
    HoldPaintingUntilThePageStarts();
    // The guard turns painting back on when the block ends, also on an exception; it is dismissed
    // below only when the page has yet to start, and then pageStarted or the hold's timer releases
    // it.
    auto release = qScopeGuard([this] { ReleasePainting(); });
    ShowDocumentPreview();
    // The title is the document ID, the path in brackets, then the program name.
    setWindowTitle(Q(document_->ID() + " (" + path + ") - Velnor"));
    UpdateSignatureStatus();
    // With revocation still being asked, the verdict is announced when it settles.
    if (!RevocationPending()) AnnounceVerdict(pnStatusBottom_, lblStatusBar_->text());
    if (TWebView* page = documentPreview_ ? documentPreview_->Browser() : nullptr; page && !page->IsLoaded()) {
      release.dismiss();
      connect(page, &TWebView::pageStarted, this, &TVelnorForm::ReleasePainting, Qt::SingleShotConnection);
    }
  }
  // Reached only when the whole open succeeded.
  AddRecentDocument(path);
  if (structureView_) structureView_->SelectDocumentNode();
  ActionManagerUpdate();
  emit documentOpened();
}

// Every repaint of a window holding a browser view composes the whole window anew on the main
// thread, which the page's navigation needs too: repaints while it starts put the page off.
void TVelnorForm::HoldPaintingUntilThePageStarts() {
  // Painting already off means something else holds it: nothing is recorded, so ReleasePainting
  // does not turn it back on.
  if (!updatesEnabled()) return;
  setUpdatesEnabled(false);
  paintingHeld_ = true;
  // At most a moment, whatever becomes of the page.
  QTimer::singleShot(kMaxPaintingHoldMs, this, &TVelnorForm::ReleasePainting);
}

void TVelnorForm::ReleasePainting() {
  // Whichever comes first, the scope guard, pageStarted or the timer, turns painting back on;
  // later calls find the flag clear and do nothing.
  if (!paintingHeld_) return;
  paintingHeld_ = false;
  setUpdatesEnabled(true);
}

bool TVelnorForm::RevocationPending() const {
  if (!signatures_) return false;
  // True as soon as one signature still awaits its revocation answer.
  for (int i = 0; i < signatures_->Count(); ++i)
    if (signatures_->Get(i)->PendingRevocation()) return true;
  return false;
}

void TVelnorForm::RevocationSettled() {
  // The band is redrawn and the verdict announced now that no answer is outstanding.
  UpdateSignatureStatus();
  AnnounceVerdict(pnStatusBottom_, lblStatusBar_->text());
  // A certificate found revoked leaves the payment details unproven: the page drops its code.
  if (!documentPreview_ || !signatures_) return;
  const std::string reason = PaymentCodeWithheldReason(*signatures_);
  // An empty reason leaves the page as it is.
  if (reason.empty()) return;
  documentPreview_->SetPaymentCodeWithheld(reason);
  documentPreview_->DocumentChanged();
}

void TVelnorForm::CloseDocument() {
  // The watch goes before the signatures it points to.
  revocationWatch_.reset();
  signatures_.reset();
  if (structureView_) {
    // The panel's width is kept before the tree goes, so the next document opens with the same
    // width; SaveSettings stores it only if the user chose it.
    if (pnStructure_->isVisible() && !splStructure_->sizes().isEmpty())
      structureWidth_ = splStructure_->sizes().first();
    structureView_->hide();
    delete structureView_;
    structureView_ = nullptr;
  }
  // The document preview may also be the current one: it is freed only once.
  if (documentPreview_ && documentPreview_ != currentPreview_) FreePreview(documentPreview_);
  if (currentPreview_) FreePreview(currentPreview_);
  documentPreview_ = nullptr;
  currentPreview_ = nullptr;
  // The document is released only after every preview that showed it is gone.
  document_.reset();
  if (messages_) messages_->Clear();
  UpdateSignatureStatus();
  AnnounceVerdict(pnStatusBottom_, QString());
  pnStructure_->setVisible(false);
  setWindowTitle(QStringLiteral("Velnor"));
  ActionManagerUpdate();
  emit documentClosed();
}

void TVelnorForm::FreePreview(TISDocCustomPreview* preview) {
  preview->hide();
  // The window deletes its previews itself, after taking them out of the preview area.
  preview->setParent(nullptr);
  delete preview;
}

void TVelnorForm::PlaceInPreviewArea(QWidget* frame) {
  frame->setParent(pnPreview_);
  pnPreview_->layout()->addWidget(frame);
  frame->setVisible(true);
  // Placing any preview hides the logo.
  pnImageMain_->setVisible(false);
}

void TVelnorForm::ShowDocumentPreview() {
  if (documentPreview_) {
    // Already shown: nothing to do.
    if (documentPreview_ == currentPreview_) return;
    if (currentPreview_) {
      auto* html = dynamic_cast<TISDocXSLDocumentPreview*>(currentPreview_);
      // The hidden document page is told whether the preview being replaced was an HTML preview
      // with its options applied, before that preview is freed.
      documentPreview_->RefreshIfOptionsChanged(html != nullptr && html->OptionsApplied());
      FreePreview(currentPreview_);
    }
    currentPreview_ = documentPreview_;
    documentPreview_->setVisible(true);
    pnImageMain_->setVisible(false);
    return;
  }
  // Owned here until it is in place: a document that cannot be rendered leaves no frame behind.
  auto owned = std::make_unique<TISDocXSLDocumentPreview>(pnPreview_);
  owned->setObjectName("Preview");
  owned->hide();
  owned->SetContext(NewContext());
  owned->SetStorage(storage_);
  owned->SetFindText(&findHistory_);
  // The withheld-payment reason is given before the document, from the signatures as they stand
  // now.
  if (signatures_) owned->SetPaymentCodeWithheld(PaymentCodeWithheldReason(*signatures_));
  owned->SetDocument(document_);
  owned->SetPrintOptions(&printOptions_);
  TISDocXSLDocumentPreview* preview = owned.release();
  PlaceInPreviewArea(preview);
  // The old preview is freed only after the new one is in place.
  if (currentPreview_) FreePreview(currentPreview_);
  documentPreview_ = preview;
  currentPreview_ = preview;
}

void TVelnorForm::ShowSupplementPreview(const IISDocSupplementPtr& supplement) {
  // The document preview is only hidden, for ShowDocumentPreview to show again; any other preview
  // is freed.
  if (currentPreview_ && currentPreview_ == documentPreview_) {
    documentPreview_->hide();
  } else if (currentPreview_) {
    FreePreview(currentPreview_);
  }
  // Cleared before CreatePreview, so if making the new preview throws, currentPreview_ does not
  // point at a freed preview.
  currentPreview_ = nullptr;
  currentPreview_ = CreatePreview(supplement);
}

TISDocCustomPreview* TVelnorForm::CreatePreview(const IISDocSupplementPtr& supplement) {
  TISDocCustomPreview* made = nullptr;
  switch (PreviewKindFor(supplement->FileName())) {
    case TPreviewKind::NestedArchive:
    case TPreviewKind::NestedDocument: {
      // A nested ISDOC and a nested archive are both opened as documents in an HTML preview of
      // their own; only the copy's extension and the object name differ.
      const bool archive = PreviewKindFor(supplement->FileName()) == TPreviewKind::NestedArchive;
      // Our own name for the copy, recorded and removed at exit; never the declared one.
      const std::string file = NewTempFileName(archive ? ".isdocx" : "");
      supplement->SaveToFile(file, true);
      // The supplement's declared name is passed along, while the file actually read is the
      // temporary copy.
      IISDocumentPtr nested = TISDocument::Create(
          file, NewContext(),
          [this](const IISDocumentPtr& document, const std::string& version, const std::string& name) {
            ShowUpdateQuestion(document, version, name);
          },
          supplement->FileName());
      auto owned = std::make_unique<TISDocXSLDocumentPreview>(pnPreview_);
      owned->hide();
      if (archive) owned->setObjectName("PreviewIsdocx");
      owned->SetContext(NewContext());
      owned->SetPrintOptions(&printOptions_);
      owned->SetStorage(storage_);
      owned->SetFindText(&findHistory_);
      owned->SetDocument(nested);
      owned->SetSupplement(supplement);
      made = owned.release();
      break;
    }
    case TPreviewKind::Picture: made = NewSupplementPreview<TISDocPicturePreview>(supplement); break;
    case TPreviewKind::Pdf: made = NewSupplementPreview<TISDocPdfPreview>(supplement); break;
    case TPreviewKind::Text: made = NewSupplementPreview<TISDocTextPreview>(supplement); break;
    case TPreviewKind::Other: made = NewSupplementPreview<TISDocUnknownPreview>(supplement); break;
  }
  PlaceInPreviewArea(made);
  // Each new supplement preview starts with its details panel as the window's setting says.
  made->ShowSupplementDetails(PreviewDetailsVisible);
  return made;
}

template <class TPreview>
TISDocCustomPreview* TVelnorForm::NewSupplementPreview(const IISDocSupplementPtr& supplement) {
  // Owned here until it is in place: a supplement that cannot be read leaves no frame behind.
  auto owned = std::make_unique<TPreview>(pnPreview_);
  owned->hide();
  owned->SetContext(NewContext());
  owned->SetSupplement(supplement);
  return owned.release();
}

void TVelnorForm::ShowErrorPreview() {
  if (currentPreview_ && currentPreview_ == documentPreview_) {
    documentPreview_->hide();
  } else if (currentPreview_) {
    FreePreview(currentPreview_);
  }
  // Made straight in the preview area, after the previous preview is hidden or freed.
  auto* preview = new TISDocErrorPreview(pnPreview_);
  preview->setObjectName("ErrorPreview");
  preview->hide();
  currentPreview_ = preview;
  preview->SetContext(NewContext());
  preview->SetViewFormat("XML");
  PlaceInPreviewArea(preview);
  preview->RefreshView();
  ActionManagerUpdate();
}

// Puts an error view into a given widget instead of the preview area; a null parent does nothing,
// and the view joins the parent's layout only if it has one.
void TVelnorForm::ShowErrorPreviewIn(QWidget* parent) {
  if (!parent) return;
  auto* preview = new TISDocErrorPreview(parent);
  preview->setObjectName("ErrorPreview");
  preview->SetContext(NewContext());
  preview->SetViewFormat("XML");
  preview->RefreshView();
  if (parent->layout()) parent->layout()->addWidget(preview);
  preview->setVisible(true);
}

void TVelnorForm::ShowUpdateQuestion(const IISDocumentPtr&, const std::string& version,
                                     const std::string& fileName) {
  // Reached from a document's load through the callback given to TISDocument::Create; the
  // exception thrown next ends that open in OpenDocument or CreatePreview.
  ShowUpdateQuestionForm(update_.get(), version, fileName, this);
  throw EAbort();  // the question told the user; the open ends here
}

void TVelnorForm::SendNotification(const std::string& url) {
  if (CFXTestMode::HasSwitch(connection_.TestMode, CFXTestMode::AnySwitch)) return;
  // Finished workers are joined before a new one starts, so the list holds only threads still
  // running or not yet reaped.
  ReapNotifications(false);
  // A worker thread with a copy of the settings: the open never waits for the server, and
  // the work may outlive the window at exit.
  auto context = TISDocUpdateContext::Snapshot(connection_);
  auto dispatcher = std::make_shared<TQtMainThreadDispatcher>();
  // A flag shared with the thread and set when its work ends lets ReapNotifications join without
  // blocking.
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread worker([context, dispatcher, url, done] {
      try {
        TISDocUpdateCheck check(context, dispatcher);
        check.Notify(url);
      } catch (...) {
        // Notifications are never reported.
      }
      *done = true;
    });
    // The thread is kept with its flag; each one is later joined or, at exit, detached.
    notifications_.push_back({std::move(worker), done});
  } catch (const std::system_error&) {
    // No thread to be had: the notification is skipped.
  }
}

void TVelnorForm::ReapNotifications(bool waitAtExit) {
  using namespace std::chrono;
  // One deadline for the whole list: at exit all unfinished threads share one second, so once the
  // first has used it up, the rest are detached at once.
  const auto deadline = steady_clock::now() + seconds(1);
  for (auto it = notifications_.begin(); it != notifications_.end();) {
    if (waitAtExit) {
      while (!*it->Done && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
    }
    if (*it->Done) {
      it->Thread.join();
      it = notifications_.erase(it);
    } else if (waitAtExit) {
      it->Thread.detach();  // abandoned: it holds only its own copies
      it = notifications_.erase(it);
    } else {
      ++it;
    }
  }
}

void TVelnorForm::ExportToPath() {
  // Always the document of the main window, also while a nested document is shown.
  if (!document_) return;
  // With no export folder yet the user picks one, and it is kept for later exports; cancelling
  // ends the export.
  if (exportDir_.empty()) {
    QString dir = QFileDialog::getExistingDirectory(this, Tr("Vyberte složku pro uložení dokumentu"),
                                                    DefaultSaveFolder());
    if (dir.isEmpty()) return;
    exportDir_ = S(dir);
  }
  const std::string fileName = document_->FileName();
  const std::string target = ExportTarget(exportDir_, fileName);
  // A target that is the opened file itself is refused with a message.
  if (ExportsOntoItself(target, fileName)) {
    ShowMessageBox(Translate("Dokument nelze uložit do stejné složky ze které je otevřen:") + "\n" + target);
    return;
  }
  CopyToExportTarget(fileName, target);
  if (showMessAfterExport_) {
    bool doNotShowAgain = false;
    // The message can be switched off for good: a confirmed box with its checkbox ticked clears
    // showMessAfterExport_, which SaveSettings stores.
    if (ShowMessageWithCheck(this, Translate("Dokument byl uložen do:") + "\n" + target, doNotShowAgain) &&
        doNotShowAgain)
      showMessAfterExport_ = false;
  }
}

void TVelnorForm::actExportExecute() {
  if (!document_) return;
  // Only a failed run is reported.
  if (RunExportCommand(exportCmd_, document_->FileName()) == TExportCommandResult::Failed)
    ShowMessageBox(ExportCommandFailedMessage(exportCmd_));
}

std::unique_ptr<TISDocUpdateSettingsDlg> TVelnorForm::NewSettingsDialog() {
  auto dialog = std::make_unique<TISDocUpdateSettingsDlg>(this);
  // The dialog gets its own context around the same connection_ the window uses.
  dialog->SetUpdateContext(std::make_shared<TISDocUpdateContext>(&connection_));
  dialog->SetLanguage(language_);
  dialog->SetExportSettings(exportDir_, exportCmd_, showMessAfterExport_);
  dialog->SetAutoUpdate(Action("actAutoUpdate")->isChecked());
  dialog->SetPrintOptions(&printOptions_);
  // The callbacks capture this; the dialog lives only during actUpdateSettingsExecute, within the
  // window's life.
  dialog->OnCheckUpdate = [this] { RunUpdateCheck(); };
  dialog->OnRefreshTrustedLists = [this](std::function<void()> done) { StartTrustedListRefresh(done); };
  dialog->SetFormStorage(storage_);
  dialog->SetUpdateMode(updateMode_);
  dialog->SelectPage(0);
  return dialog;
}

void TVelnorForm::TakeSettings(const TISDocUpdateSettingsDlg& dialog) {
  Action("actAutoUpdate")->setChecked(dialog.GetAutoUpdate());
  exportDir_ = dialog.ExportDir();
  exportCmd_ = dialog.ExportCmd();
  showMessAfterExport_ = dialog.ShowMessAfterExport();
  // The trusted-list switch is read back from storage rather than from the dialog.
  SetTrustedListsEnabled(storage_->ReadBoolean("TrustedListsEnabled", true));
  // The language is taken last, because SetLanguage retranslates everything and shows the document
  // again.
  SetLanguage(dialog.Language());
}

void TVelnorForm::actUpdateSettingsExecute() {
  std::unique_ptr<TISDocUpdateSettingsDlg> dialog = NewSettingsDialog();
  // A cancelled dialog changes nothing in the window.
  if (dialog->exec() == QDialog::Accepted) TakeSettings(*dialog);
}

std::string TVelnorForm::NewTempFileName(const std::string& extension) {
  // The name is recorded in tempFiles_, whose files the destructor deletes.
  return CFXFileUtils::NewTempFileName(extension, &tempFiles_);
}

// ====================================================================== commands

void TVelnorForm::ActionManagerUpdate() {
  TISDocCustomPreview* p = currentPreview_;
  // With no preview every command set here is off except the update check; export to a path also
  // needs a folder that exists on disk at this moment, checked on every tick, and the update check
  // runs by hand only in modes 1 and 2 and not while a check is busy.
  auto set = [this](const char* name, bool enabled) { Action(name)->setEnabled(enabled); };
  set("actClose", p != nullptr);
  set("actExportToPath", p && p->CanExport() && !exportDir_.empty() && fs::is_directory(exportDir_));
  set("actExport", p && p->CanExport() && !exportCmd_.empty());
  set("actPrint", p && p->CanPrint());
  set("actSaveAsPdf", CanSaveAsPdf());
  set("actOpenAs", p && p->CanOpenAs());
  set("actSaveAs", p && p->CanSaveAs());
  set("actShowSignature", p && signatures_ && signatures_->Count() > 0);
  set("actPreviewOptions", p && p->CanShowOptions());
  set("actRunUpdate", (updateMode_ == 1 || updateMode_ == 2) && update_ && !update_->Busy());
  // The logo shows exactly when there is no preview.
  pnImageMain_->setVisible(p == nullptr);
}

void TVelnorForm::actOpenExecute() {
  QFileDialog dialog(this, Tr("Otevřít dokument ISDOC"));
  dialog.setObjectName("dlgOpen");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({Tr("ISDoc") + " (*.isdoc)", Tr("ISDoc archiv") + " (*.isdocx)",
                         Tr("ISDOC.PDF") + " (*.pdf)",
                         Tr("Faktury ISDOC") + " (*.isdoc *.isdocx *.pdf)",
                         Tr("Všechny soubory") + " (*)"});
  // The fourth filter, all three invoice kinds together, is preselected.
  dialog.selectNameFilter(dialog.nameFilters().at(3));
  // With a document open the dialog starts in that document's folder.
  if (document_) dialog.setDirectory(Q(fs::path(document_->FileName()).parent_path().string()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenDocument(S(dialog.selectedFiles().first()));
}

void TVelnorForm::actPrintExecute() {
  if (currentPreview_) currentPreview_->Print();
}

bool TVelnorForm::CanSaveAsPdf() const {
  // Only an HTML document preview, of the main or of a nested document, can be saved as PDF.
  return dynamic_cast<TISDocXSLDocumentPreview*>(currentPreview_) != nullptr;
}

void TVelnorForm::actSaveAsPdfExecute() {
  if (!CanSaveAsPdf() || !document_) return;
  // The proposal is the document's path with .pdf in place of its extension, so /d/x.isdocx
  // becomes /d/x.pdf.
  const QString proposed = Q(fs::path(document_->FileName()).replace_extension(".pdf").string());
  const QString chosen = QFileDialog::getSaveFileName(this, Tr("Uložit jako PDF…"), proposed,
                                                      Tr("Dokument PDF") + " (*.pdf)");
  if (chosen.isEmpty()) return;
  SaveAsPdf(S(chosen));
}

void TVelnorForm::SaveAsPdf(const std::string& path, std::function<void(bool)> done) {
  auto* preview = dynamic_cast<TISDocXSLDocumentPreview*>(currentPreview_);
  if (!preview) {
    if (done) done(false);
    return;
  }
  // The save finishes later: the guarded pointer keeps the callback from using a window already
  // destroyed.
  QPointer<TVelnorForm> self(this);
  preview->SaveAsPdf(path, [self, path, done](bool ok) {
    // A failure is shown only when no done callback was given, since a caller with one handles the
    // result; pdfSaved is emitted in both cases.
    if (!ok && self && !done)
      QMessageBox::critical(self, Tr("Uložit jako PDF…"),
                            Q(Translate("Dokument se nepodařilo uložit jako PDF:") + "\n" + path));
    if (done) done(ok);
    if (self) emit self->pdfSaved(ok);
  });
}

// ====================================================================== recently opened

void TVelnorForm::AddRecentDocument(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  // Stored absolute and normalised, so docs/../a.isdoc opened from /home/u becomes
  // /home/u/a.isdoc; a path that cannot be made absolute is stored as given.
  const std::string full = error ? path : absolute.lexically_normal().string();
  recentFiles_.Add(full);
  // The desktop's own list too; test runs leave the user's list alone.
  if (CFXTestMode::HasSwitch(connection_.TestMode, CFXTestMode::AnySwitch)) return;
  // Only .isdocx gets the archive type; every other extension, .pdf included, is listed as a plain
  // ISDOC.
  const bool archive = fs::path(full).extension() == ".isdocx";
  AddToDesktopRecentFiles(DesktopRecentFilesPath(), full, archive ? "application/x-isdocx" : "application/x-isdoc",
                          "Velnor", "velnor", std::time(nullptr));
}

void TVelnorForm::FillRecentMenu() {
  // Rebuilt each time the menu opens, so a file deleted meanwhile shows as missing.
  mmRecent_->clear();
  int number = 0;
  for (const std::string& path : recentFiles_.Items()) {
    ++number;
    const bool missing = !fs::exists(path);
    // The accelerator is the number modulo 10, so the tenth item gets &0 and the eleventh &1
    // again; ampersands in the path are doubled to show as text.
    QString text = QStringLiteral("&%1 %2").arg(number % 10).arg(Q(path).replace('&', "&&"));
    if (missing) text += QStringLiteral("  ") + Tr("(soubor chybí)");
    QAction* item = mmRecent_->addAction(text);
    item->setData(Q(path));
    item->setProperty("missing", missing);
    connect(item, &QAction::triggered, this, [this, path] { OpenRecent(path); });
  }
  // An empty list shows one disabled placeholder, and clearing is disabled too.
  if (number == 0) mmRecent_->addAction(Tr("Žádné dokumenty"))->setEnabled(false);
  mmRecent_->addSeparator();
  mmRecent_->addAction(Action("actClearRecent"));
  Action("actClearRecent")->setEnabled(number > 0);
}

void TVelnorForm::OpenRecent(const std::string& path) {
  if (fs::exists(path)) {
    OpenDocument(path);
    return;
  }
  // A file that no longer exists is not opened: the user is asked whether to drop it from the
  // list.
  const QString question = Q(FormatText(Translate("Dokument \"%s\" již neexistuje. Odebrat jej ze seznamu?"), {path}));
  if (QMessageBox::question(this, Tr("Naposledy otevřené"), question) == QMessageBox::Yes)
    recentFiles_.Remove(path);
}

void TVelnorForm::ClearRecent() { recentFiles_.Clear(); }

void TVelnorForm::actOpenAsExecute() {
  if (currentPreview_) currentPreview_->OpenAs();
}

void TVelnorForm::actSaveAsExecute() {
  if (currentPreview_) currentPreview_->SaveAs();
}

void TVelnorForm::actPreviewOptionsExecute() {
  if (auto* html = dynamic_cast<TISDocXSLDocumentPreview*>(currentPreview_)) html->ShowOptions(false);
}

void TVelnorForm::actExportDirExecute() {
  QString dir = QFileDialog::getExistingDirectory(this, Tr("Vyberte složku pro uložení dokumentu"),
                                                  Q(exportDir_));
  if (!dir.isEmpty()) exportDir_ = S(dir);
}

void TVelnorForm::actShowSignatureExecute() {
  if (!signatures_ || signatures_->Count() == 0) return;
  TShowSignatureForm dialog(this);
  dialog.SetFormStorage(storage_);
  dialog.SetSignatures(signatures_.get());
  dialog.TranslateTexts();
  dialog.exec();
}

void TVelnorForm::RunUpdateCheck() {
  // The manual check, unlike the daily one; commands are recomputed at once so the check command
  // turns off while it is busy.
  update_->Check(true);
  ActionManagerUpdate();
}

void TVelnorForm::actAboutExecute() {
  ShowAbout(this, NewUpdateContext(), kProgramVersion, SupportedVersionsText(), storage_);
}

// ====================================================================== language and status

void TVelnorForm::SetLanguage(const std::string& code) {
  language_ = code;
  UseLanguage(code);
  UseQtCatalogues(code);
  TranslateTexts();
  // Both previews are retranslated, since the document preview may be hidden behind a supplement
  // preview.
  if (currentPreview_) currentPreview_->TranslateCaptions();
  if (documentPreview_ && documentPreview_ != currentPreview_) documentPreview_->TranslateCaptions();
  if (signatures_) signatures_->LanguageChanged();
  if (structureView_) structureView_->TranslateCaptions();
  // Back to the document, whatever attachment was shown (also one that has no preview).
  if (document_ && (currentPreview_ || documentPreview_)) {
    if (structureView_) structureView_->SelectDocumentNode();
    ShowDocumentPreview();
  }
  UpdateSignatureStatus();
}

void TVelnorForm::TranslateTexts() {
  for (auto& [menu, id] : MenuCaptionIds) menu->setTitle(Q(Translate(id)));
  for (auto& [action, id] : ActionCaptionIds) {
    action->setText(Q(Translate(id)));
    // The tooltip repeats the translated caption.
    action->setToolTip(action->text());
  }
  UpdateSignatureStatus();
  NameControls(this);
}

void TVelnorForm::ResetStatusBar() {
  // The client area goes back to the button colour, undoing an alarm colour; the labels lose
  // tooltip, text and colours and keep only their horizontal alignment.
  SetBackground(pnClient_, palette().color(QPalette::Button));
  auto* bottom = static_cast<QFrame*>(pnStatusBottom_);
  bottom->setAutoFillBackground(false);
  bottom->setPalette(QPalette());
  bottom->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  bottom->setLineWidth(1);
  statusBar()->setAutoFillBackground(false);
  statusBar()->setPalette(QPalette());
  for (QLabel* label : {lblStatusBarLabel_, lblStatusBar_, lblStatusBarDesc_, lblStatusBarRight_}) {
    label->setAutoFillBackground(false);
    label->setPalette(QPalette());
    label->setToolTip(QString());
    label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    label->setText(QString());
  }
}

void TVelnorForm::UpdateSignatureStatus() {
  // Can be called before the status bar exists; then nothing is drawn.
  if (!lblStatusBar_) return;
  ResetStatusBar();
  // The worst signature decides the band; with none, the command's icon shows status image 2 and
  // the band stays plain.
  TISDocSignature* signature = signatures_ && signatures_->Count() > 0 ? signatures_->Worst(true) : nullptr;
  if (!signature) {
    Action("actShowSignature")->setIcon(SignatureStatusIcon(2));
    return;
  }
  const QString hint = Tr("Dvojklikem zobrazit detail výsledku kontroly certifikátu.");
  for (QLabel* label : {lblStatusBar_, lblStatusBarLabel_, lblStatusBarDesc_}) label->setToolTip(hint);
  const TColor color = signature->StatusColor();
  // Orange and red count as alarm: the labels align to the top and the whole client area takes the
  // colour.
  const bool alarm = color == kStatusOrange || color == kStatusRed;
  // The button-face colour means no band: the sunken frame and the empty labels stay.
  if (color != kButtonFaceColor) {
    static_cast<QFrame*>(pnStatusBottom_)->setFrameStyle(QFrame::NoFrame);
    lblStatusBarLabel_->setText(QStringLiteral("    "));
    lblStatusBar_->setText(Q(signature->StatusText()));
    lblStatusBarDesc_->setText(QStringLiteral("    ") +
                               Q(signature->PendingRevocation() ? Translate("Ověřuje se odvolání certifikátu…")
                                                                 : signature->StatusDescription()));
    const QColor c = StatusQColor(color);
    SetBackground(pnStatusBottom_, c);
    SetBackground(statusBar(), c);  // the size grip's corner too, so the band runs the full width
    for (QLabel* label : {lblStatusBarLabel_, lblStatusBar_, lblStatusBarDesc_, lblStatusBarRight_}) {
      SetBackground(label, c);
      // Dark text: it reads clearly on all three status colours, white would not on green.
      QPalette text = label->palette();
      text.setColor(QPalette::WindowText, StatusTextColor());
      label->setPalette(text);
      if (alarm) label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    }
    if (alarm) SetBackground(pnClient_, c);
  }
  // The verdict above is the ISDOC's; signatures of an ISDOC.PDF itself are only noted.
  auto* loaded = dynamic_cast<TISDocument*>(document_.get());
  // Only a loaded document that has a PDF reader can add a note.
  const std::string note = loaded && loaded->PdfReader() ? loaded->PdfReader()->SignatureNote() : "";
  if (!note.empty()) {
    lblStatusBarDesc_->setText(lblStatusBarDesc_->text() + QStringLiteral("    ") + Q(note));
    lblStatusBarDesc_->setToolTip(Q(note));
  }
  // The ellipsis is checked only when there is text; the queued second run sees the widths after
  // layout.
  if (color != kButtonFaceColor || !note.empty()) {
    UpdateStatusEllipsis();
    // Again once the labels have their final widths.
    QTimer::singleShot(0, this, &TVelnorForm::UpdateStatusEllipsis);
  }
  Action("actShowSignature")->setIcon(SignatureStatusIcon(signature->StatusImageIndex()));
}

void TVelnorForm::UpdateStatusEllipsis() {
  if (!lblStatusBarDesc_) return;
  // A description needing 900 pixels in a 700-pixel label gets the ellipsis on the right; one that
  // fits clears it.
  const int needed = lblStatusBarDesc_->fontMetrics().horizontalAdvance(lblStatusBarDesc_->text());
  lblStatusBarRight_->setText(needed > lblStatusBarDesc_->width() ? QStringLiteral(" ...   ") : QString());
}

// ====================================================================== events

void TVelnorForm::closeEvent(QCloseEvent* event) {
  // The document is closed before settings are saved, so the tree's width is taken while its panel
  // is still visible.
  CloseDocument();
  SaveSettings();
  event->accept();
}

void TVelnorForm::keyPressEvent(QKeyEvent* event) {
  if (currentPreview_) {
    int key = event->key();
    // The current preview sees every key first; the base class handles it afterwards in any case.
    currentPreview_->PreviewKeyDown(this, key, event->modifiers());
  }
  QMainWindow::keyPressEvent(event);
}

void TVelnorForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A new width can make the description fit or overflow.
  UpdateStatusEllipsis();
}

void TVelnorForm::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only a drag whose first URL is a local file is accepted; further URLs are ignored.
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TVelnorForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  const std::string path = S(urls.first().toLocalFile());
  // Opened after the drop has ended, so the source program is not kept waiting.
  QMetaObject::invokeMethod(this, [this, path] { OpenDocument(path); }, Qt::QueuedConnection);
}

bool TVelnorForm::eventFilter(QObject* watched, QEvent* event) {
  // A double click on any of the four status labels opens the signature details when that command
  // is enabled; the click is consumed even when it is not.
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == lblStatusBarLabel_ || watched == lblStatusBar_ || watched == lblStatusBarDesc_ ||
       watched == lblStatusBarRight_)) {
    QAction* signature = Action("actShowSignature");
    if (signature->isEnabled()) signature->trigger();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace velnor
