// The update wizard: the offered version with its description, the installer download with
// its progress, and the finish page that starts the verified installer (or, for a list that
// cannot be authenticated or a packaged installation, says why it does not).
#pragma once

#include <QWizard>
#include <memory>
#include <string>

#include "settings/iVelnor.h"
#include "update/uUpdate.h"

class QLabel;
class QProgressBar;
class QTextEdit;

namespace velnor {

class TVelnorUpdateForm : public QWizard {
  Q_OBJECT

 public:
  enum { PageIntro, PageDownload, PageFinish };

  explicit TVelnorUpdateForm(QWidget* parent = nullptr);
  ~TVelnorUpdateForm() override;

  // The entry to offer; shows its version and description and sets every text.
  void SetUpdate(IISDocUpdateContextPtr context, IISDocUpdateInfoPtr update,
                 IMainThreadDispatcherPtr dispatcher, IISDocUpdateUIPtr ui);
  // The store that keeps the wizard's size; the stored size is applied at once.
  void SetFormStorage(const FormStoragePtr& storage);
  // Where the installer goes ("Setup" beside the program when empty).
  void SetTargetDir(const std::string& dir) { targetDir_ = dir; }
  void TranslateTexts();

  bool Failed() const;
  bool Cancelled() const;
  bool Finished() const;
  std::string InstallerPath() const;
  QString FinishText() const;

  // Cancel stops a running download and keeps the wizard open; Finish does what the finish
  // page says (starts the verified installer, or opens the page, package or folder).
  void reject() override;
  void accept() override;

 signals:
  // The download has ended (done, failed or cancelled) and the finish page is current.
  void downloadEnded();

 protected:
  void initializePage(int id) override;

 private:
  void StartDownload();
  void ShowProgress();
  void DownloadEnded();
  void EnterFinishPage();
  void UpdateButtons();

  IISDocUpdateContextPtr context_;
  IISDocUpdateInfoPtr update_;
  IMainThreadDispatcherPtr dispatcher_;
  IISDocUpdateUIPtr ui_;
  FormStoragePtr storage_;
  std::unique_ptr<TISDocUpdateInstall> install_;
  std::string targetDir_;

  QLabel* lblIntro_ = nullptr;
  QLabel* lblVersionCaption_ = nullptr;
  QLabel* lblVersion_ = nullptr;
  QLabel* lblDescriptionCaption_ = nullptr;
  QTextEdit* memDescription_ = nullptr;
  QLabel* lblClickNext_ = nullptr;
  QLabel* lblSourceCaption_ = nullptr;
  QLabel* lblSource_ = nullptr;
  QLabel* lblTargetCaption_ = nullptr;
  QLabel* lblTarget_ = nullptr;
  QLabel* lblSizeCaption_ = nullptr;
  QLabel* lblSize_ = nullptr;
  QLabel* lblReceivedCaption_ = nullptr;
  QLabel* lblReceived_ = nullptr;
  QProgressBar* pbDownload_ = nullptr;
  QLabel* lblFinish_ = nullptr;
};

}  // namespace velnor
