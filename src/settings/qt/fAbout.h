// The about box: program version, supported ISDOC versions, links and the change history.
#pragma once

#include <string>

#include "settings/qt/fISDOCCustomForm.h"

class QLabel;
class QPushButton;

namespace velnor {

class TISDOCAboutDlg : public TISDOCCustomForm {
  Q_OBJECT

 public:
  explicit TISDOCAboutDlg(QWidget* parent = nullptr);

  void SetUpdateContext(const IISDocUpdateContextPtr& context) { context_ = context; }
  void SetVersionText(const std::string& text);
  void SetSupportedVersionsText(const std::string& text);
  void TranslateTexts() override;

  // The three web addresses, in the order shown.
  static const std::vector<std::string>& Links();

 private:
  void btnShowHistoryClick();

  IISDocUpdateContextPtr context_;
  QLabel* lblTitle_ = nullptr;
  QLabel* lblMaker_ = nullptr;
  QLabel* lblVersionCaption_ = nullptr;
  QLabel* lblVersion_ = nullptr;
  QLabel* lblSupportedCaption_ = nullptr;
  QLabel* lblSupported_ = nullptr;
  QPushButton* btnShowHistory_ = nullptr;
  QPushButton* btnClose_ = nullptr;
};

// Shows the about box window-modal on the owner and returns at once; it deletes itself when
// closed.
TISDOCAboutDlg* ShowAbout(QWidget* owner, const IISDocUpdateContextPtr& context,
                          const std::string& version, const std::string& supportedVersions,
                          const FormStoragePtr& storage);

}  // namespace velnor
