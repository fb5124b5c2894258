// The settings dialog: language, export, updates and proxy, print layout, and the advanced
// options (revocation checks, error log), one page each, chosen in a tree on the left.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/uPrintOptions.h"
#include "settings/iVelnor.h"
#include "settings/qt/fISDOCCustomForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QGroupBox;

namespace velnor {

class TISDocUpdateSettingsDlg : public TISDOCCustomForm {
  Q_OBJECT

 public:
  explicit TISDocUpdateSettingsDlg(QWidget* parent = nullptr);
  ~TISDocUpdateSettingsDlg() override;

  // Filled by the opener in this order, then shown.
  void SetUpdateContext(const IISDocUpdateContextPtr& context);
  void SetLanguage(const std::string& code);
  void SetExportSettings(const std::string& dir, const std::string& command, bool showMessAfterExport);
  void SetAutoUpdate(bool value);
  // Not owned; without options the dialog works on default ones of its own.
  void SetPrintOptions(TDefaultPrintOptions* options);
  void SetUpdateMode(int mode);
  void SelectPage(int index);
  // The main window's check for updates; the "Aktualizace" button shows only when it is set.
  std::function<void()> OnCheckUpdate;
  // The main window's background refresh of the EU trusted lists; the argument runs on the
  // user-interface thread when it ends. "Obnovit nyní" shows only when it is set.
  std::function<void(std::function<void()>)> OnRefreshTrustedLists;

  // Read by the opener after OK.
  std::string Language() const { return language_; }
  std::string ExportDir() const;
  std::string ExportCmd() const;
  bool ShowMessAfterExport() const;
  bool GetAutoUpdate() const;

  void StorageAssigned() override;
  void LoadSettings() override;
  void SaveSettings() override;
  void TranslateTexts() override;

  // A non-empty name whose extension is not ".xml" (any case) gets ".xml" in its place.
  static QString WithXmlExtension(const QString& fileName);

  // File and folder choosers: the system's dialogs, replaceable for tests.
  std::function<QString(const QString& start)> ChooseFolder;
  std::function<QString(const QString& start, const QString& filter)> ChooseFile;

  QTreeWidget* tvPages = nullptr;
  QStackedWidget* pcPages = nullptr;
  // Language.
  QGroupBox* gbLang = nullptr;
  QComboBox* cbbLang = nullptr;
  // Export.
  QGroupBox* gbExportDir = nullptr;
  QLineEdit* edExportDir = nullptr;
  QPushButton* btnExportDir = nullptr;
  QCheckBox* chkShowMessAfterExport = nullptr;
  QGroupBox* gbExportCmd = nullptr;
  QLineEdit* edExportCmd = nullptr;
  QPushButton* btnExportCmd = nullptr;
  QPushButton* btnExportCmdDefault = nullptr;
  QComboBox* cbExportCmdDefault = nullptr;
  // Updates.
  QCheckBox* chkAutoActualize = nullptr;
  QCheckBox* chkFTPPassiveMode = nullptr;
  QLabel* lblProxy = nullptr;
  QComboBox* cbProxyType = nullptr;
  QLineEdit* edProxyHost = nullptr;
  QLineEdit* edProxyPort = nullptr;
  QLineEdit* edProxyUser = nullptr;
  QLineEdit* edProxyPassword = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnCheckUpdate = nullptr;
  // Print.
  QLineEdit* edPO_Header = nullptr;
  QLineEdit* edPO_Footer = nullptr;
  QComboBox* cbPO_Orientation = nullptr;
  QGroupBox* gbPO_Margins = nullptr;
  QLineEdit* edPO_Top = nullptr;
  QLineEdit* edPO_Bottom = nullptr;
  QLineEdit* edPO_Left = nullptr;
  QLineEdit* edPO_Right = nullptr;
  QCheckBox* chkPO_Default = nullptr;
  // Advanced.
  QGroupBox* gbAdvanced = nullptr;
  QCheckBox* chkCRLCheckEnabled = nullptr;
  QCheckBox* chkAllowWriteErrorLog = nullptr;
  QLineEdit* edAllowWriteErrorLog = nullptr;
  QPushButton* btnAllowWriteErrorLog = nullptr;
  QPushButton* btnAllowWriteErrorLogDefault = nullptr;
  // The EU trusted lists.
  QGroupBox* gbTrustedLists = nullptr;
  QCheckBox* chkTrustedListsEnabled = nullptr;
  QLabel* lblTrustedListsState = nullptr;
  QPushButton* btnTrustedListsRefresh = nullptr;
  // Bottom.
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreatePages();
  void LoadUpdatePage();
  void WriteUpdatePage();
  void ApplyProxyTypeRule();
  void ApplyUpdateModeRule();
  void ShowPrintOptions(const TDefaultPrintOptions& options);
  void ApplyPrintDefaultRule();
  void ApplyErrorLogRule(bool anyPage);
  void ApplyErrorLogExtensionRule();
  void cbbLangChange(int index);
  void btnExportDirClick();
  void btnExportCmdClick();
  void btnExportCmdDefaultClick();
  void HideExportCmdDefault();
  void btnAllowWriteErrorLogClick();
  void btnAllowWriteErrorLogDefaultClick();
  void btnCheckUpdateClick();
  void btnTrustedListsRefreshClick();
  void ShowTrustedListsState();

  IISDocUpdateContextPtr context_;
  TDefaultPrintOptions* printOptions_ = nullptr;
  std::unique_ptr<TDefaultPrintOptions> ownPrintOptions_;
  std::string language_;
  std::string openingLanguage_;
  bool languageChanged_ = false;
  int updateMode_ = 1;
  bool shownOnce_ = false;
  std::map<QWidget*, const char*> captionIds_;
};

}  // namespace velnor
