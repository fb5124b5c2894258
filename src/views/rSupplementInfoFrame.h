// The panel on top of every supplement preview: name, size, time and check status of the
// supplement, its digests on request; collapsible to one row.
#pragma once

#include "invoice/iISDocInvoice.h"
#include "views/rCustomFrame.h"

class QLabel;
class QToolButton;

namespace velnor {

class TISDocSupplementInfoFrame : public TISDocCustomFrame {
  Q_OBJECT

 public:
  explicit TISDocSupplementInfoFrame(QWidget* parent = nullptr);

  // Binds the supplement (also the same one again) and refreshes everything.
  void SetSupplement(const IISDocSupplementPtr& supplement);
  const IISDocSupplementPtr& Supplement() const { return supplement_; }
  void RefreshInfo();
  void UpdateLayout();

  // The details toggle set to the value, as if clicked.
  void SetDetailsDown(bool value);
  // The collapse toggle set to the value, as if clicked.
  void SetCollapsedDown(bool value);
  bool DetailsVisible() const;
  bool Collapsed() const;

  void ContextChanged() override;
  void TranslateCaptions() override;

  // The "N KB" text of a size in bytes.
  static QString SizeText(std::int64_t bytes);
  // The status text for the highest kind among a supplement's findings (-1: none).
  static QString StatusText(int maxKind);

  QLabel* lblFileName = nullptr;
  QLabel* lblFileSize = nullptr;
  QLabel* lblDateTime = nullptr;
  QLabel* lblStatus = nullptr;
  QLabel* lblDisgestMethodValue = nullptr;
  QLabel* lblChecksumDeclaredValue = nullptr;
  QLabel* lblChecksumRealValue = nullptr;
  QToolButton* btnShowDetails = nullptr;
  QToolButton* btnShowSupplementInfo = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void btnShowDetailsClick();
  void btnShowSupplementInfoClick();

  IISDocSupplementPtr supplement_;
  QWidget* pnLabels_ = nullptr;
  QWidget* pnStatusDetails_ = nullptr;
  QLabel* lblFileNameLabel_ = nullptr;
  QLabel* lblFileSizeLabel_ = nullptr;
  QLabel* lblDateTimeLabel_ = nullptr;
  QLabel* lblStatusLabel_ = nullptr;
  QLabel* lblThreePoints_ = nullptr;
  QWidget* statusCell_ = nullptr;
  QLabel* lblDigestMethod_ = nullptr;
  QLabel* lblCheckSumDeclared_ = nullptr;
  QLabel* lblCheckSumReal_ = nullptr;
  QIcon glyphShow_;
  QIcon glyphClose_;
  int labelsHeight_ = 0;
  int detailsHeight_ = 0;
};

}  // namespace velnor
