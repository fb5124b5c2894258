// The main window: owns the open document and everything shown for it, the commands, the
// status bar with the signature verdict, and the application-wide objects.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/uVelnorContext.h"
#include "core/iISDoc.h"
#include "core/uPrintOptions.h"
#include "core/uXMLFindText.h"
#include "invoice/iISDocInvoice.h"
#include "settings/uDateTime.h"
#include "settings/uRecentFiles.h"
#include "signature/uTrustedList.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;

namespace velnor {

// First width of the attachment tree: wide enough for "Příloha: " and a usual file name.
inline constexpr int kStructureWidth = 260;

class TISDocCustomPreview;
class TISDocXSLDocumentPreview;
class TISDocSignatures;
class TRevocationWatch;
class TISDocUpdateSettingsDlg;
class TISDocListStructureView;

class TVelnorForm : public QMainWindow {
  Q_OBJECT

 public:
  // restoreNow false leaves RestoreSettings to the caller (tests of the start-up order).
  explicit TVelnorForm(FormStoragePtr storage, bool restoreNow = true, QWidget* parent = nullptr);
  ~TVelnorForm() override;

  // Settings.
  void RestoreSettings();
  void SaveSettings();

  // Posted messages, handled in arrival order on the window's thread.
  void PostDailyUpdateCheck();            // 1025
  void PostOpenDocument(const std::string& path);  // 1026
  void PostInstallNotification();         // 1027

  void OpenDocument(const std::string& path);
  void CloseDocument();
  void ShowDocumentPreview();
  void ShowSupplementPreview(const IISDocSupplementPtr& supplement);
  TISDocCustomPreview* CreatePreview(const IISDocSupplementPtr& supplement);
  void ShowErrorPreview();
  void ShowErrorPreviewIn(QWidget* parent);
  void ShowUpdateQuestion(const IISDocumentPtr& document, const std::string& version,
                          const std::string& fileName);
  void SendNotification(const std::string& url);
  void ExportToPath();
  std::string NewTempFileName(const std::string& extension);

  // Status bar and language.
  void SetLanguage(const std::string& code);
  void TranslateTexts();
  void UpdateSignatureStatus();
  bool RevocationPending() const;
  // The answers about revocation have come: the verdict, its announcement and the page follow.
  void RevocationSettled();
  void ResetStatusBar();
  void UpdateStatusEllipsis();

  // Export commands and the settings dialog.
  void actExportExecute();
  void actUpdateSettingsExecute();
  // The settings dialog filled from the window, and the window taking its values after OK.
  std::unique_ptr<TISDocUpdateSettingsDlg> NewSettingsDialog();
  void TakeSettings(const TISDocUpdateSettingsDlg& dialog);
  bool ShowMessAfterExport() const { return showMessAfterExport_; }

  // The page of the current document preview as a PDF with the print settings; done(ok)
  // runs once the file is written (also on the window's pdfSaved signal).
  void SaveAsPdf(const std::string& path, std::function<void(bool)> done = nullptr);
  bool CanSaveAsPdf() const;

  // The documents opened last (menu "Naposledy otevřené").
  const TRecentFiles& RecentFiles() const { return recentFiles_; }
  QMenu* RecentMenu() const { return mmRecent_; }
  // Opens the listed document; a missing one is offered for removal instead.
  void OpenRecent(const std::string& path);
  void ClearRecent();
  void FillRecentMenu();
  void AddRecentDocument(const std::string& path);

  // Recomputes which commands are enabled (also done whenever the window is idle).
  void ActionManagerUpdate();

  // Updates: the interactive check (the command and the settings dialog's button), the
  // controller, and a fresh update context for a dialog.
  void RunUpdateCheck();
  TVelnorUpdate* Update() const { return update_.get(); }
  IISDocUpdateContextPtr NewUpdateContext();
  TDateTime LastUpdateCheck() const { return lastUpdateCheck_; }

  // What the contexts reach.
  IISDocValidMessagesPtr Messages() const { return messages_; }
  TConnectionSettings& Connection() { return connection_; }
  const FormStoragePtr& Storage() const { return storage_; }
  IVelnorContextPtr NewContext();
  bool PreviewInfoPanelVisible = false;
  bool PreviewDetailsVisible = false;

  // State, for the commands and for tests.
  const IISDocumentPtr& Document() const { return document_; }
  TISDocCustomPreview* CurrentPreview() const { return currentPreview_; }
  TISDocXSLDocumentPreview* DocumentPreview() const { return documentPreview_; }
  TISDocSignatures* Signatures() const { return signatures_.get(); }
  TDefaultPrintOptions& PrintOptions() { return printOptions_; }
  const std::vector<std::string>& TempFiles() const { return tempFiles_; }
  bool SettingsRestored() const { return settingsRestored_; }
  const std::string& Language() const { return language_; }
  int UpdateMode() const { return updateMode_; }
  const std::string& ExportDir() const { return exportDir_; }
  const std::string& ExportCmd() const { return exportCmd_; }
  QAction* Action(const char* name) const;
  QWidget* StructurePanel() const { return pnStructure_; }
  TISDocListStructureView* StructureView() const { return structureView_; }
  QWidget* LogoPanel() const { return pnImageMain_; }
  QWidget* PreviewPanel() const { return pnPreview_; }
  QWidget* ClientPanel() const { return pnClient_; }
  QLabel* StatusLabel(int index) const;

 signals:
  // A document has been opened completely (after its preview was made).
  void documentOpened();
  void documentClosed();
  void pdfSaved(bool ok);
  // A refresh of the EU trusted lists has ended (installed or not).
  void trustedListsRefreshed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceForFirstRun();
  int FittedStructureWidth() const;
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateClient();
  void CreateStatusBar();
  QAction* NewAction(const char* name, const char* captionId, const QString& icon,
                     const QKeySequence& shortcut);
  void PlaceInPreviewArea(QWidget* frame);
  void FreePreview(TISDocCustomPreview* preview);
  template <class TPreview>
  TISDocCustomPreview* NewSupplementPreview(const IISDocSupplementPtr& supplement);
  void ShowError(const std::string& text);
  void ReapNotifications(bool waitAtExit);

 public:
  // Starts a refresh of the EU trusted lists in the background unless one runs; done runs
  // on this thread when it ends. False when one was already running.
  bool StartTrustedListRefresh(std::function<void()> done = nullptr);
  bool TrustedListRefreshRunning() const { return trustUpdater_ && trustUpdater_->Running(); }

 private:
  void PostTrustedListRefresh();
  std::unique_ptr<TTrustedListUpdater> trustUpdater_;

  // The install notification, the daily update check and the trusted-list refresh run in
  // this order; with a document named at start they wait until its page has loaded.
  void PostAfterFirstPage(std::function<void()> step);
  void OpenFirstDocument(const std::string& path);
  void FirstDocumentShown();
  void HoldPaintingUntilThePageStarts();
  void ReleasePainting();
  bool firstOpenPending_ = false;
  bool paintingHeld_ = false;
  static constexpr int kMaxPaintingHoldMs = 250;
  std::vector<std::function<void()>> afterFirstPage_;

  // Handlers of the commands.
  void actOpenExecute();
  void actPrintExecute();
  void actOpenAsExecute();
  void actSaveAsExecute();
  void actPreviewOptionsExecute();
  void actExportDirExecute();
  void actShowSignatureExecute();
  void actAboutExecute();
  void actSaveAsPdfExecute();

  FormStoragePtr storage_;
  IISDocumentPtr document_;
  TISDocCustomPreview* currentPreview_ = nullptr;
  TISDocXSLDocumentPreview* documentPreview_ = nullptr;
  std::unique_ptr<TISDocSignatures> signatures_;
  std::unique_ptr<TRevocationWatch> revocationWatch_;  // goes before signatures_
  TISDocListStructureView* structureView_ = nullptr;
  int structureWidth_ = kStructureWidth;
  bool structureWidthChosen_ = false;  // stored, or the user moved the splitter
  IISDocValidMessagesPtr messages_;
  std::vector<std::string> tempFiles_;
  bool settingsRestored_ = false;
  std::string pendingFileName_;
  TDefaultPrintOptions printOptions_;
  // The search history of the XML tabs, shared by every preview and kept across runs.
  TISDocXMLPreviewFindText findHistory_;
  TRecentFiles recentFiles_;

  // Settings.
  std::string language_;
  std::string installedVersion_;
  std::string exportDir_;
  std::string exportCmd_;
  bool showMessAfterExport_ = true;
  TDateTime lastUpdateCheck_ = 0;
  int updateMode_ = 1;
  TConnectionSettings connection_;

  // Notifications under way on worker threads.
  struct TNotification {
    std::thread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };
  std::vector<TNotification> notifications_;

  // The update controller; declared after the settings its context reads.
  std::unique_ptr<TVelnorUpdate> update_;

  // Controls.
  std::map<std::string, QAction*> actions_;
  std::map<QAction*, std::string> ActionCaptionIds;
  std::map<QMenu*, std::string> MenuCaptionIds;
  QMenu* mmSignatureCert_ = nullptr;
  QMenu* mmRecent_ = nullptr;
  QToolBar* tlbMainMenu_ = nullptr;
  QWidget* pnClient_ = nullptr;
  QSplitter* splStructure_ = nullptr;
  QWidget* pnStructure_ = nullptr;
  QWidget* pnPreview_ = nullptr;
  QWidget* pnImageMain_ = nullptr;
  QWidget* pnStatusBottom_ = nullptr;
  QLabel* lblStatusBarLabel_ = nullptr;
  QLabel* lblStatusBar_ = nullptr;
  QLabel* lblStatusBarDesc_ = nullptr;
  QLabel* lblStatusBarRight_ = nullptr;
};

}  // namespace velnor
