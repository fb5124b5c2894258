/*
 * Builds the info panel of a bound supplement. The top grid holds its name, size, time and status;
 * a details panel below holds the digest method, the declared digest and the computed digest.
 * SetSupplement stores the supplement, and RefreshInfo and TranslateCaptions fill the labels from
 * it. Two checkable toggles, details and collapse, drive UpdateLayout, which hides rows and sets
 * fixed heights. Their state is written to Context() on every click handler and read back in
 * ContextChanged, so all frames sharing a context follow one setting.
 */
#include "views/rSupplementInfoFrame.h"

#include <algorithm>

#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/iISDoc.h"
#include "settings/uDateTime.h"
#include "settings/uTranslate.h"
#include "views/uQtText.h"

namespace velnor {

namespace {

// Designed heights of the expanded label panel, the details panel and the collapsed panel;
// UpdateLayout grows the first and takes the larger of the third and the name row's need.
constexpr int kLabelsHeight = 89;
constexpr int kDetailsHeight = 61;
constexpr int kCollapsedHeight = 28;

// Value labels are made selectable so the user can copy a name or digest; caption labels are not.
QLabel* NewLabel(QWidget* parent, const char* name, bool selectable = false) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// Both toggles are checkable, so clicked() arrives with the new checked state already set, which
// the click handlers read.
QToolButton* NewToggle(QWidget* parent, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setFixedSize(20, 19);
  return button;
}

// Short date and time with seconds, the way the user-interface language writes them.
QString DateTimeText(TDateTime value) {
  // Only the date follows the interface language's short format; the time is always 24-hour with
  // seconds, whatever the locale.
  const DateParts p = DecodeDateTime(value);
  const QLocale locale(Q(CurrentLanguage()));
  return locale.toString(QDate(p.year, p.month, p.day), QLocale::ShortFormat) + " " +
         QTime(p.hour, p.minute, p.second).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

TISDocSupplementInfoFrame::TISDocSupplementInfoFrame(QWidget* parent) : TISDocCustomFrame(parent) {
  setObjectName("SupplementInfo");
  setFrameShape(QFrame::NoFrame);
  glyphShow_ = style()->standardIcon(QStyle::SP_ArrowDown);
  glyphClose_ = style()->standardIcon(QStyle::SP_ArrowUp);

  auto* pnInfo = new QVBoxLayout(this);
  pnInfo->setContentsMargins(0, 0, 0, 0);
  pnInfo->setSpacing(0);

  pnLabels_ = new QWidget(this);
  pnLabels_->setObjectName("pnLabels");
  auto* rows = new QGridLayout(pnLabels_);
  rows->setContentsMargins(12, 4, 4, 4);
  rows->setHorizontalSpacing(8);
  rows->setVerticalSpacing(2);
  lblFileNameLabel_ = NewLabel(pnLabels_, "lblFileNameLabel");
  lblFileName = NewLabel(pnLabels_, "lblFileName", true);
  lblFileSizeLabel_ = NewLabel(pnLabels_, "lblFileSizeLabel");
  lblFileSize = NewLabel(pnLabels_, "lblFileSize", true);
  lblDateTimeLabel_ = NewLabel(pnLabels_, "lblDateTimeLabel");
  lblDateTime = NewLabel(pnLabels_, "lblDateTime", true);
  lblStatusLabel_ = NewLabel(pnLabels_, "lblStatusLabel");
  lblStatus = NewLabel(pnLabels_, "lblStatus", true);
  lblStatus->setWordWrap(true);
  lblThreePoints_ = NewLabel(pnLabels_, "lblThreePoints");
  btnShowDetails = NewToggle(pnLabels_, "btnShowDetails");
  btnShowSupplementInfo = NewToggle(pnLabels_, "btnShowSupplementInfo");
  // Column 3 holds the collapse toggle in the name row, so it stays reachable when every other row
  // is hidden.
  rows->addWidget(lblFileNameLabel_, 0, 0);
  rows->addWidget(lblFileName, 0, 1, 1, 2);
  rows->addWidget(btnShowSupplementInfo, 0, 3, Qt::AlignRight | Qt::AlignTop);
  rows->addWidget(lblFileSizeLabel_, 1, 0);
  rows->addWidget(lblFileSize, 1, 1, 1, 2);
  rows->addWidget(lblDateTimeLabel_, 2, 0);
  rows->addWidget(lblDateTime, 2, 1, 1, 2);
  // The status caption and the details toggle share one cell, so hiding statusCell_ hides both
  // together.
  statusCell_ = new QWidget(pnLabels_);
  auto* statusCell = new QHBoxLayout(statusCell_);
  statusCell->setContentsMargins(0, 0, 0, 0);
  statusCell->setSpacing(4);
  statusCell->addWidget(lblStatusLabel_);
  statusCell->addStretch();
  statusCell->addWidget(btnShowDetails, 0, Qt::AlignTop);
  rows->addWidget(statusCell_, 3, 0, Qt::AlignTop);
  rows->addWidget(lblStatus, 3, 1, 1, 2, Qt::AlignTop);
  rows->addWidget(lblThreePoints_, 3, 3, Qt::AlignTop);
  // Column 2 and row 4 take all spare space, keeping the captions narrow and the rows packed at
  // the top.
  rows->setColumnStretch(2, 1);
  rows->setRowStretch(4, 1);
  pnInfo->addWidget(pnLabels_);

  pnStatusDetails_ = new QWidget(this);
  pnStatusDetails_->setObjectName("pnStatusDetails");
  auto* details = new QVBoxLayout(pnStatusDetails_);
  details->setContentsMargins(0, 0, 4, 4);
  details->setSpacing(2);
  auto* bvlShape = new QFrame(pnStatusDetails_);
  bvlShape->setObjectName("bvlShape");
  bvlShape->setFrameShape(QFrame::HLine);
  bvlShape->setFrameShadow(QFrame::Sunken);
  details->addWidget(bvlShape);
  auto* digestRows = new QGridLayout;
  digestRows->setContentsMargins(12, 2, 0, 0);
  digestRows->setHorizontalSpacing(8);
  digestRows->setVerticalSpacing(2);
  lblDigestMethod_ = NewLabel(pnStatusDetails_, "lblDigestMethod");
  lblDisgestMethodValue = NewLabel(pnStatusDetails_, "lblDisgestMethodValue", true);
  lblCheckSumDeclared_ = NewLabel(pnStatusDetails_, "lblCheckSumDeclared");
  lblChecksumDeclaredValue = NewLabel(pnStatusDetails_, "lblChecksumDeclaredValue", true);
  lblCheckSumReal_ = NewLabel(pnStatusDetails_, "lblCheckSumReal");
  lblChecksumRealValue = NewLabel(pnStatusDetails_, "lblChecksumRealValue", true);
  digestRows->addWidget(lblDigestMethod_, 0, 0);
  digestRows->addWidget(lblDisgestMethodValue, 0, 1);
  digestRows->addWidget(lblCheckSumDeclared_, 1, 0);
  digestRows->addWidget(lblChecksumDeclaredValue, 1, 1);
  digestRows->addWidget(lblCheckSumReal_, 2, 0);
  digestRows->addWidget(lblChecksumRealValue, 2, 1);
  digestRows->setColumnStretch(1, 1);
  details->addLayout(digestRows);
  details->addStretch();
  pnInfo->addWidget(pnStatusDetails_);

  connect(btnShowDetails, &QToolButton::clicked, this, [this] { btnShowDetailsClick(); });
  connect(btnShowSupplementInfo, &QToolButton::clicked, this, [this] { btnShowSupplementInfoClick(); });

  // Details start hidden and the panel starts expanded; ContextChanged later replaces this with
  // the context's stored state.
  labelsHeight_ = kLabelsHeight;
  detailsHeight_ = kDetailsHeight;
  pnStatusDetails_->setVisible(false);
  btnShowDetails->setIcon(glyphShow_);
  btnShowSupplementInfo->setIcon(glyphClose_);
  Constructed();
  UpdateLayout();
}

// The computed digest is cleared first, so a supplement that does not exist shows none from the
// previous one.
void TISDocSupplementInfoFrame::SetSupplement(const IISDocSupplementPtr& supplement) {
  supplement_ = supplement;
  lblChecksumRealValue->clear();
  lblChecksumDeclaredValue->clear();
  TranslateCaptions();
  RefreshInfo();
}

// Integer division truncates, e.g. 1500 bytes gives "1 KB" and 1023 bytes gives "0 KB".
QString TISDocSupplementInfoFrame::SizeText(std::int64_t bytes) {
  return QString::number(bytes / 1024) + QStringLiteral(" KB");
}

// Kind 3 gives the same missing-supplement text the preview area shows, 1 the digest-mismatch
// warning and 2 an untranslated "N/A". Anything else, including -1 for no findings and 0, gives
// the authentic text.
QString TISDocSupplementInfoFrame::StatusText(int maxKind) {
  switch (maxKind) {
    case 3: return Tr("Doklad neobsahuje deklarovanou přílohu.");
    case 1:
      return Tr("Digitální otisk přílohy nesouhlasí s hodnotou dodanou odesílatelem. Příloha by mohla "
                "být zaměněna nebo podvržena.");
    case 2: return QStringLiteral("N/A");
    default:
      return Tr("Příloha nebyla změněna a je autentická, její uložený otisk a otisk skutečného "
                "dokumentu se shodují.");
  }
}

// Without a supplement, only the four main value labels are cleared; the digest labels keep what
// they hold.
void TISDocSupplementInfoFrame::RefreshInfo() {
  lblThreePoints_->clear();
  if (!supplement_) {
    lblFileName->clear();
    lblFileSize->clear();
    lblDateTime->clear();
    lblStatus->clear();
    return;
  }
  lblFileName->setText(Q(supplement_->FileName()));
  lblChecksumRealValue->clear();
  lblChecksumDeclaredValue->setText(Q(supplement_->DigestValue()));
  lblDisgestMethodValue->setText(Q(supplement_->DigestMethod()));
  // Size, time and the computed digest are asked only for a supplement the archive holds;
  // otherwise size and time read "N/A".
  if (supplement_->Exists()) {
    lblFileSize->setText(SizeText(supplement_->Size()));
    const TDateTime stamp = supplement_->DateTime();
    // A zero stamp is taken as "no time recorded" and shown as "N/A" rather than decoded.
    lblDateTime->setText(stamp == 0 ? QStringLiteral("N/A") : DateTimeText(stamp));
    lblChecksumRealValue->setText(Q(supplement_->ComputedDigest()));
  } else {
    lblFileSize->setText(QStringLiteral("N/A"));
    lblDateTime->setText(QStringLiteral("N/A"));
  }
  IISDocValidMessagesPtr messages = supplement_->Messages();
  // A null message list and an empty one both map to -1, so StatusText falls to its default text.
  const int maxKind = messages && messages->Count() > 0 ? messages->MaxKindValue() : -1;
  lblStatus->setText(StatusText(maxKind));
}

bool TISDocSupplementInfoFrame::DetailsVisible() const { return btnShowDetails->isChecked(); }
bool TISDocSupplementInfoFrame::Collapsed() const { return btnShowSupplementInfo->isChecked(); }

// Applies both toggle states: collapsed hides every row but the name row, otherwise the details
// panel follows its toggle and the heights are recomputed.
void TISDocSupplementInfoFrame::UpdateLayout() {
  const bool collapsed = btnShowSupplementInfo->isChecked();
  lblFileSizeLabel_->setVisible(!collapsed);
  lblFileSize->setVisible(!collapsed);
  lblDateTimeLabel_->setVisible(!collapsed);
  lblDateTime->setVisible(!collapsed);
  statusCell_->setVisible(!collapsed);
  lblStatus->setVisible(!collapsed);
  lblThreePoints_->setVisible(!collapsed);
  // The details toggle keeps its checked state while collapsed, so expanding again restores the
  // details as they were.
  if (collapsed) {
    pnStatusDetails_->setVisible(false);
    // The name row must fit whatever the font.
    const int height = std::max(kCollapsedHeight, lblFileName->sizeHint().height() + 10);
    pnLabels_->setFixedHeight(height);
    setFixedHeight(height);
    return;
  }
  pnStatusDetails_->setVisible(btnShowDetails->isChecked());
  // The status may wrap onto more lines than the designed height holds.
  const int statusExtra = std::max(0, lblStatus->heightForWidth(std::max(120, lblStatus->width())) - 26);
  pnLabels_->setFixedHeight(labelsHeight_ + statusExtra);
  pnStatusDetails_->setFixedHeight(detailsHeight_);
  // isVisibleTo is used because the frame itself may not be shown yet, when isVisible would report
  // false for the details panel.
  setFixedHeight(pnLabels_->height() + (pnStatusDetails_->isVisibleTo(this) ? detailsHeight_ : 0));
}

// A checked details toggle shows the up arrow and a cleared one the down arrow. The new state is
// stored in the context before the layout is redone.
void TISDocSupplementInfoFrame::btnShowDetailsClick() {
  const bool down = btnShowDetails->isChecked();
  btnShowDetails->setIcon(down ? glyphClose_ : glyphShow_);
  if (Context()) Context()->SetPreviewDetailsVisible(down);
  UpdateLayout();
}

void TISDocSupplementInfoFrame::btnShowSupplementInfoClick() {
  const bool down = btnShowSupplementInfo->isChecked();
  // The collapse toggle's icons are the reverse of the details toggle's. The context stores
  // visibility, so the checked (collapsed) state is saved negated.
  btnShowSupplementInfo->setIcon(down ? glyphShow_ : glyphClose_);
  if (Context()) Context()->SetPreviewInfoPanelVisible(!down);
  UpdateLayout();
}

// setChecked does not emit clicked, so the handler is called directly to update the icon, the
// context and the layout.
void TISDocSupplementInfoFrame::SetDetailsDown(bool value) {
  btnShowDetails->setChecked(value);
  btnShowDetailsClick();
}

void TISDocSupplementInfoFrame::SetCollapsedDown(bool value) {
  btnShowSupplementInfo->setChecked(value);
  btnShowSupplementInfoClick();
}

// Loads the stored states into both toggles, then runs both handlers so the icons and layout
// match. The handlers write the same values back to the context. With no context, the current
// toggle states are kept.
void TISDocSupplementInfoFrame::ContextChanged() {
  TISDocCustomFrame::ContextChanged();
  if (!Context()) return;
  btnShowSupplementInfo->setChecked(!Context()->GetPreviewInfoPanelVisible());
  btnShowDetails->setChecked(Context()->GetPreviewDetailsVisible());
  btnShowDetailsClick();
  btnShowSupplementInfoClick();
}

void TISDocSupplementInfoFrame::TranslateCaptions() {
  TISDocCustomFrame::TranslateCaptions();
  // Skips the captions when this runs before the constructor has made the labels.
  if (!lblFileNameLabel_) return;
  lblFileNameLabel_->setText(Tr("Název souboru:"));
  lblFileSizeLabel_->setText(Tr("Velikost souboru:"));
  lblDateTimeLabel_->setText(Tr("Datum a čas:"));
  lblStatusLabel_->setText(Tr("Stav:"));
  lblDigestMethod_->setText(Tr("Typ digitálního otisku:"));
  lblCheckSumDeclared_->setText(Tr("Digitální otisk deklarovaný:"));
  lblCheckSumReal_->setText(Tr("Digitální otisk skutečný:"));
  btnShowDetails->setToolTip(Tr("Zobrazí / skryje podrobnosti o stavu přílohy"));
  btnShowSupplementInfo->setToolTip(Tr("Zobrazí / skryje podrobnosti o příloze"));
  // The status text is set again so it follows a change of language.
  if (supplement_) {
    IISDocValidMessagesPtr messages = supplement_->Messages();
    lblStatus->setText(StatusText(messages && messages->Count() > 0 ? messages->MaxKindValue() : -1));
  }
}

void TISDocSupplementInfoFrame::resizeEvent(QResizeEvent* event) {
  TISDocCustomFrame::resizeEvent(event);
  lblThreePoints_->clear();
}

}  // namespace velnor
