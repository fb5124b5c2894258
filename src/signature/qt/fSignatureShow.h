// The signature dialog: every signature of the open document coloured by its verdict, and
// the details of the selected one.
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <utility>
#include <vector>

#include "settings/qt/fISDOCCustomForm.h"
#include "signature/qt/fCertificateView.h"
#include "signature/uSignature.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace velnor {

class TISDocSignature;
class TISDocSignatures;

// The picture of a verdict by its image offset (0 good, 1 warning, 2 error).
QIcon SignatureStatusIcon(int imageIndex);
// A status colour of the core as Qt's colour.
QColor StatusQColor(TColor color);
// Text colour that reads clearly on a status colour.
QColor StatusTextColor();

class TShowSignatureForm : public TISDOCCustomForm {
  Q_OBJECT

 public:
  explicit TShowSignatureForm(QWidget* parent = nullptr);
  ~TShowSignatureForm() override;

  void SetSignatures(TISDocSignatures* signatures);
  void SelectSignature(int index);

  void SavePlacement() override;
  void RestorePlacement() override;
  void LoadSettings() override;
  void SaveSettings() override;
  void TranslateTexts() override;
  virtual void ShowDetails();

  TISDocSignature* Shown() const { return shown_; }
  int CurrentIndex() const { return currentIndex_; }
  QTableWidget* SignatureList() const { return lvSignatures_; }
  QPushButton* ShowCertButton() const { return btnShowCert_; }
  QWidget* GridPanel() const { return pnlGrid_; }
  // The value label of a detail, by its object name (for tests).
  QString DetailText(const char* objectName) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FillList();
  void AdjustColumns(bool reset);
  void btnShowCertClick();

  TISDocSignatures* signatures_ = nullptr;
  TISDocSignature* shown_ = nullptr;
  int currentIndex_ = 0;
  bool filling_ = false;
  bool everShown_ = false;  // the list's height means something only once laid out

  QWidget* pnlGrid_ = nullptr;
  QLabel* lblGridTop_ = nullptr;
  QTableWidget* lvSignatures_ = nullptr;
  QLabel* imgCert_ = nullptr;
  QLabel* lblValidity_ = nullptr;
  QLabel* lblValidityAdd_ = nullptr;
  TCaptionList captions_;
  QPushButton* btnShowCert_ = nullptr;
  QPushButton* btnClose_ = nullptr;
};

}  // namespace velnor
