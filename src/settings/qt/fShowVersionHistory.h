// The change history of every published version, fetched from the update server.
#pragma once

#include "settings/qt/fISDOCCustomForm.h"

class QPlainTextEdit;
class QPushButton;

namespace velnor {

class TISDOCShowVersionHistory : public TISDOCCustomForm {
  Q_OBJECT

 public:
  explicit TISDOCShowVersionHistory(QWidget* parent = nullptr);

  void SetUpdateContext(const IISDocUpdateContextPtr& context) { context_ = context; }
  // Fetches the list (on a worker, the window stays painted) and fills the memo; a failure
  // is shown in the memo and never escapes.
  void Download();
  bool Failed() const { return failed_; }
  QString HistoryText() const;
  void TranslateTexts() override;

 private:
  IISDocUpdateContextPtr context_;
  bool failed_ = false;
  QPlainTextEdit* memHistory_ = nullptr;
  QPushButton* btnClose_ = nullptr;
};

// Downloads the history behind the wait note and shows it window-modal on the owner; the
// dialog deletes itself when closed.
TISDOCShowVersionHistory* ShowHistory(const IISDocUpdateContextPtr& context,
                                      const FormStoragePtr& storage, QWidget* owner);

}  // namespace velnor
