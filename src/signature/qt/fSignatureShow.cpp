/*
 * A dialog that lists each signature of the document in a three-column table, each row filled with
 * its verdict's colour, and shows the selected signature's details below it. SetSignatures fills
 * the table through FillList and then selects the collection's current signature. After that, a
 * row change in the table reaches SelectSignature, which asks the collection for the signature to
 * show, and ShowDetails writes the value labels it finds by object name. The filling_ flag blocks
 * the table's currentCellChanged handler while the code moves rows itself. The list panel's height
 * is stored beside the placement, and the certificate button hands the chain and signature time to
 * the certificate window around ShowCertificate.
 */
#include "signature/qt/fSignatureShow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/uIcons.h"
#include "settings/uDateTime.h"
#include "signature/qt/fCertificateView.h"
#include "signature/uSignature.h"
#include "views/uQtText.h"

namespace velnor {

namespace {

// Any value that does not compare greater than zero gives empty text instead of a date.
QString ShortDate(TDateTime value) {
  if (!(value > 0)) return QString();
  const DateParts p = DecodeDateTime(value);
  return ShortDateText(p.year, p.month, p.day);
}

// Keeps the status colour of a selected row (the selection colour would hide the verdict)
// and marks the selection with a dark frame and bold text instead.
class TStatusRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints the cell as if unselected, so the item's own status background stays visible, with the
  // text always in StatusTextColor. On a selected row it adds 2-pixel lines along the top and
  // bottom, a left edge only in the first column and a right edge only in the last, so the frame
  // closes around the whole row.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem plain(option);
    const bool selected = option.state & QStyle::State_Selected;
    // Without clearing these flags the base delegate would fill the cell with the palette's
    // highlight and hide the verdict colour.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (selected) plain.font.setBold(true);
    plain.palette.setColor(QPalette::Text, StatusTextColor());
    QStyledItemDelegate::paint(painter, plain, index);
    if (!selected) return;
    painter->save();
    painter->setPen(QPen(StatusTextColor(), 2));
    // The frame sits one pixel inside the cell at the top and bottom.
    const QRect r = option.rect.adjusted(0, 1, 0, -1);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (index.column() == 0) painter->drawLine(r.topLeft(), r.bottomLeft());
    if (index.column() == index.model()->columnCount() - 1) painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
  }
};

}  // namespace

// Out-of-range offsets are clamped, so -1 shows the good icon and 5 shows the error icon.
QIcon SignatureStatusIcon(int imageIndex) {
  static const char* const kNames[] = {"signature-ok", "signature-warning", "signature-error"};
  return CommandIcon(QString::fromLatin1(kNames[std::clamp(imageIndex, 0, 2)]), QString());
}

// The core colour holds red in bits 16–23, green in 8–15 and blue in 0–7, so 0x00FF8000 becomes
// (255, 128, 0). Higher bits are dropped.
QColor StatusQColor(TColor color) {
  return QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

// One fixed near-black colour, used for every row's text, the selection frame and the verdict
// label.
QColor StatusTextColor() { return QColor(0x10, 0x10, 0x10); }

// Stacks three panels: the list with its bold header line, the details grid and the buttons. Only
// the list panel has a stretch factor, so it alone absorbs changes in the dialog's height.
// TranslateTexts at the end fills every caption and button.
TShowSignatureForm::TShowSignatureForm(QWidget* parent) : TISDOCCustomForm(parent) {
  setObjectName("ShowSignatureForm");
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  QFont bold = font();
  bold.setBold(true);

  // The list of signatures.
  pnlGrid_ = new QWidget(this);
  pnlGrid_->setObjectName("pnlGrid");
  auto* grid = new QVBoxLayout(pnlGrid_);
  grid->setContentsMargins(8, 0, 8, 4);
  grid->setSpacing(0);
  auto* top = new QWidget(pnlGrid_);
  top->setObjectName("pnlGridTop");
  top->setFixedHeight(26);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  lblGridTop_ = new QLabel(top);
  lblGridTop_->setObjectName("lblGridTop");
  lblGridTop_->setFont(bold);
  topLayout->addWidget(lblGridTop_);
  grid->addWidget(top);
  lvSignatures_ = new QTableWidget(0, 3, pnlGrid_);
  lvSignatures_->setObjectName("lvSignatures");
  lvSignatures_->setShowGrid(true);
  lvSignatures_->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvSignatures_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSignatures_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvSignatures_->verticalHeader()->setVisible(false);
  lvSignatures_->horizontalHeader()->setSectionsClickable(false);
  lvSignatures_->horizontalHeader()->setStretchLastSection(false);
  lvSignatures_->horizontalHeader()->setHighlightSections(false);
  lvSignatures_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lvSignatures_->setWordWrap(false);
  lvSignatures_->setItemDelegate(new TStatusRowDelegate(lvSignatures_));
  lvSignatures_->setMinimumHeight(60);
  grid->addWidget(lvSignatures_, 1);
  layout->addWidget(pnlGrid_, 1);

  // The details of the selected signature.
  auto* pnlClient = new QWidget(this);
  pnlClient->setObjectName("pnlClient");
  auto* client = new QGridLayout(pnlClient);
  client->setContentsMargins(8, 8, 8, 8);
  client->setHorizontalSpacing(10);
  client->setVerticalSpacing(5);
  client->setColumnStretch(1, 1);
  auto* verdict = new QHBoxLayout;
  verdict->setSpacing(8);
  imgCert_ = new QLabel(pnlClient);
  imgCert_->setObjectName("imgCert");
  imgCert_->setFixedSize(33, 33);
  verdict->addWidget(imgCert_);
  lblValidity_ = new QLabel(pnlClient);
  lblValidity_->setObjectName("lblValidity");
  QFont large = bold;
  large.setPointSize(std::max(10, large.pointSize() + 1));
  lblValidity_->setFont(large);
  lblValidity_->setMinimumHeight(33);
  lblValidity_->setIndent(8);
  verdict->addWidget(lblValidity_, 1);
  client->addLayout(verdict, 0, 0, 1, 2);
  lblValidityAdd_ = new QLabel(pnlClient);
  lblValidityAdd_->setObjectName("lblValidityAdd");
  lblValidityAdd_->setWordWrap(true);
  lblValidityAdd_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  client->addWidget(lblValidityAdd_, 1, 0, 1, 2);
  // The value labels get the first string of each pair as their object name, which ShowDetails and
  // DetailText look up. The captions go into captions_ with their message ids so TranslateTexts
  // can set them again after a language switch.
  const int row = AddDetailRows(client, 2,
                                {{"lblSubject", N_("Vystaveno pro:")},
                                 {"lblIssuer", N_("Vystavitel:")},
                                 {"lblValidFrom", N_("Platný od:")},
                                 {"lblValidTo", N_("Platný do:")},
                                 {"lblSerialNumberValue", N_("Sériové číslo:")},
                                 {"lblSignatureMethodAlgorithmValue", N_("Typ podpisu:")},
                                 {"lblDigestMethodAlgorithmValue", N_("Typ digitálního otisku:")},
                                 {"lblCRLValue", N_("Kontrola CRL:")},
                                 {"lblTrustValue", N_("Zdroj důvěry:")},
                                 {"lblQcValue", N_("Kvalifikace certifikátu:")},
                                 {"lblClaimedTimeValue", N_("Čas podpisu uvedený:")},
                                 {"lblProvenTimeValue", N_("Čas podpisu prokázaný:")},
                                 {"lblJudgedAtValue", N_("Certifikát posouzen:")},
                                 {"lblTimeNotesValue", N_("Poznámky k času podpisu:")}},
                                captions_);
  // The empty stretching row below the last field keeps the fields packed at the top.
  client->setRowStretch(row, 1);
  layout->addWidget(pnlClient);

  // The buttons.
  auto* pnButtons = new QWidget(this);
  pnButtons->setObjectName("pnButtons");
  auto* buttons = new QHBoxLayout(pnButtons);
  buttons->setContentsMargins(8, 4, 8, 8);
  btnShowCert_ = new QPushButton(pnButtons);
  btnShowCert_->setObjectName("btnShowCert");
  btnShowCert_->setAutoDefault(false);
  btnClose_ = new QPushButton(pnButtons);
  btnClose_->setObjectName("btnClose");
  btnClose_->setDefault(true);
  buttons->addWidget(btnShowCert_);
  buttons->addStretch();
  buttons->addWidget(btnClose_);
  layout->addWidget(pnButtons);

  connect(lvSignatures_, &QTableWidget::currentCellChanged, this,
          [this](int current, int, int, int) {
            // A current row of -1 means no row and is ignored.
            if (current >= 0) SelectSignature(current);
          });
  connect(btnShowCert_, &QPushButton::clicked, this, &TShowSignatureForm::btnShowCertClick);
  // Esc closes through QDialog's reject, as the cancel button would.
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);

  resize(636, 532);
  TranslateTexts();
}

// SavePlacement is called here so this class's override still runs SaveSettings while pnlGrid_
// exists. A destructor must not throw, so any exception is swallowed. Saving is then switched off,
// and SaveSettings and LoadSettings check that through SavingEnabled.
TShowSignatureForm::~TShowSignatureForm() {
  // The base saves the placement too, but by then this part of the object is gone.
  try {
    SavePlacement();
  } catch (...) {
  }
  SetSavingEnabled(false);
}

void TShowSignatureForm::SavePlacement() {
  TISDOCCustomForm::SavePlacement();
  SaveSettings();
}

void TShowSignatureForm::RestorePlacement() {
  TISDOCCustomForm::RestorePlacement();
  LoadSettings();
}

void TShowSignatureForm::LoadSettings() {
  TISDOCCustomForm::LoadSettings();
  if (!Storage() || !SavingEnabled()) return;
  // The layout is activated first so pnlGrid_ reports the height of the current size.
  layout()->activate();
  const int current = pnlGrid_->height();
  // The current height is the default, so a missing key changes nothing. Example: the dialog is
  // 532 high, the list 200 and the stored value 300; the dialog becomes 632, never less than
  // minimumHeight.
  const int stored = Storage()->ReadInteger(PlacementKey() + "GridHeight", current);
  // The details keep their height; the dialog grows or shrinks by the list's difference.
  if (stored > 0 && stored != current) resize(width(), std::max(minimumHeight(), height() + stored - current));
}

void TShowSignatureForm::SaveSettings() {
  TISDOCCustomForm::SaveSettings();
  // Until the dialog has been shown the list height is not laid out, and writing it would replace
  // a good stored value.
  if (!Storage() || !SavingEnabled() || !everShown_) return;
  Storage()->WriteInteger(PlacementKey() + "GridHeight", pnlGrid_->height());
}

// A null collection gives an empty table, and SelectSignature then returns at once.
void TShowSignatureForm::SetSignatures(TISDocSignatures* signatures) {
  signatures_ = signatures;
  FillList();
  SelectSignature(signatures_ ? signatures_->Current() : 0);
}

void TShowSignatureForm::FillList() {
  // Clearing, resizing and filling the table emit currentCellChanged; the flag keeps those signals
  // from selecting a signature halfway through the fill.
  filling_ = true;
  lvSignatures_->clearContents();
  const int count = signatures_ ? signatures_->Count() : 0;
  lvSignatures_->setRowCount(count);
  for (int i = 0; i < count; ++i) {
    TISDocSignature* signature = signatures_->Get(i);
    const QColor color = StatusQColor(signature->StatusColor());
    const QString texts[] = {QString::number(i + 1), Q(signature->StatusText()), Q(signature->Subject())};
    for (int column = 0; column < 3; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      item->setBackground(color);
      item->setForeground(StatusTextColor());
      // Only the subject gets a tooltip; with word wrap off a long subject is cut in its column.
      item->setToolTip(column == 2 ? texts[column] : QString());
      lvSignatures_->setItem(i, column, item);
    }
  }
  AdjustColumns(true);
  filling_ = false;
}

// With reset, the number and status columns get fixed widths again. In every case the subject
// takes the rest of the viewport but never less than 60. Example: viewport 600, columns 40 and
// 180, so the subject gets 380; with a viewport of 200 it gets 60 and the table scrolls.
void TShowSignatureForm::AdjustColumns(bool reset) {
  if (reset) {
    lvSignatures_->setColumnWidth(0, 40);
    // Wide enough for the longest verdict (bold when selected); the designed 120 cuts most.
    QFont boldFont = lvSignatures_->font();
    boldFont.setBold(true);
    const QFontMetrics metrics(boldFont);
    int status = 120;
    for (int i = 0; i < lvSignatures_->rowCount(); ++i) {
      if (QTableWidgetItem* item = lvSignatures_->item(i, 1))
        status = std::max(status, metrics.horizontalAdvance(item->text()) + 16);
    }
    lvSignatures_->setColumnWidth(1, status);
  }
  const int rest = lvSignatures_->viewport()->width() - lvSignatures_->columnWidth(0) -
                   lvSignatures_->columnWidth(1);
  lvSignatures_->setColumnWidth(2, std::max(60, rest));
}

// currentIndex_ keeps the requested index even when SelectValid returns null. In that case the
// table row and the details keep what they showed before, because ShowDetails returns early.
// Moving the table's current cell runs under filling_ so the signal does not call back into this
// method. An index past the last row is not selected in the table.
void TShowSignatureForm::SelectSignature(int index) {
  if (filling_ || !signatures_) return;
  currentIndex_ = index;
  shown_ = signatures_->SelectValid(index);
  if (shown_ && lvSignatures_->currentRow() != index && index < lvSignatures_->rowCount()) {
    filling_ = true;
    lvSignatures_->setCurrentCell(index, 0);
    filling_ = false;
  }
  ShowDetails();
}

void TShowSignatureForm::ShowDetails() {
  if (!shown_) return;
  // A name with no matching label is skipped silently.
  auto set = [this](const char* name, const QString& text) {
    if (auto* label = findChild<QLabel*>(name)) label->setText(text);
  };
  lblValidity_->setText(Q(shown_->StatusText()));
  lblValidityAdd_->setText(Q(shown_->StatusDescription()));
  set("lblSubject", Q(shown_->Subject()));
  set("lblIssuer", Q(shown_->Issuer()));
  set("lblValidFrom", ShortDate(shown_->ValidFrom()));
  set("lblValidTo", ShortDate(shown_->ValidTo()));
  set("lblSignatureMethodAlgorithmValue", Q(shown_->SignatureMethod()));
  set("lblDigestMethodAlgorithmValue", Q(shown_->DigestMethod()));
  set("lblSerialNumberValue", Q(shown_->SerialNumber()).toLower());
  set("lblCRLValue", Q(shown_->CRL().StatusText()));
  // Without a signature, trust, qualification, time and note fields are blank and the certificate
  // button is disabled. With one, an empty core text is replaced by a translated fallback so the
  // field is never left blank.
  const bool signed_ = shown_->HasSignature();
  const std::string trust = shown_->TrustText();
  set("lblTrustValue", !signed_ ? QString() : trust.empty() ? Tr("žádný důvěryhodný zdroj") : Q(trust));
  const std::string qc = shown_->QcText();
  set("lblQcValue", !signed_ ? QString() : qc.empty() ? Tr("certifikát kvalifikaci neuvádí") : Q(qc));
  const std::string claimed = shown_->ClaimedTimeText(), proven = shown_->ProvenTimeText();
  set("lblClaimedTimeValue", !signed_ ? QString() : claimed.empty() ? Tr("neuveden") : Q(claimed));
  set("lblProvenTimeValue",
      !signed_ ? QString() : proven.empty() ? Tr("bez důvěryhodného časového razítka") : Q(proven));
  set("lblJudgedAtValue", Q(shown_->JudgedAtText()));
  QStringList notes;
  for (const std::string& note : shown_->Notes()) notes << Q(note);
  set("lblTimeNotesValue", !signed_ ? QString() : notes.isEmpty() ? Tr("žádné") : notes.join('\n'));
  btnShowCert_->setEnabled(shown_->HasSignature());
  imgCert_->setPixmap(SignatureStatusIcon(shown_->StatusImageIndex()).pixmap(33, 33));
  // The verdict in its colour, as in the status bar, so the details cannot be taken for another row's.
  QPalette verdict = lblValidity_->palette();
  verdict.setColor(QPalette::Window, StatusQColor(shown_->StatusColor()));
  verdict.setColor(QPalette::WindowText, StatusTextColor());
  lblValidity_->setPalette(verdict);
  // A label paints its Window colour only with auto-fill turned on.
  lblValidity_->setAutoFillBackground(true);
}

QString TShowSignatureForm::DetailText(const char* objectName) const {
  auto* label = findChild<QLabel*>(objectName);
  return label ? label->text() : QString();
}

void TShowSignatureForm::TranslateTexts() {
  setWindowTitle(Tr("Certifikát"));
  lblGridTop_->setText(Tr("Seznam podpisů"));
  lvSignatures_->setHorizontalHeaderLabels({Tr("č."), Tr("Stav ověření"), Tr("Certifikát vystaven pro")});
  for (auto& [label, id] : captions_) label->setText(Tr(id));
  btnShowCert_->setText(Tr("Zobrazit certifikát"));
  btnClose_->setText(Tr("OK"));
  // Of the core's texts only the two verdict lines are set again here; the other details keep
  // their text until the next ShowDetails.
  if (shown_) {
    lblValidity_->setText(Q(shown_->StatusText()));
    lblValidityAdd_->setText(Q(shown_->StatusDescription()));
  }
}

void TShowSignatureForm::btnShowCertClick() {
  if (!shown_) return;
  // The chain and the time are offered before ShowCertificate so our certificate window, if the
  // open-file handler ends up there, can show the whole chain. They are cleared right afterwards
  // so a later, unrelated certificate file does not receive them.
  OfferCertificateChain(CarriedCertificates(*shown_));
  OfferSignatureTime(shown_->JudgedAt(), SignatureTimeLine(*shown_));
  shown_->ShowCertificate();
  OfferCertificateChain({});
  OfferSignatureTime(0, {});
}

void TShowSignatureForm::resizeEvent(QResizeEvent* event) {
  TISDOCCustomForm::resizeEvent(event);
  // Only the subject column follows the width; the first two keep their sizes.
  AdjustColumns(false);
}

void TShowSignatureForm::showEvent(QShowEvent* event) {
  everShown_ = true;
  TISDOCCustomForm::showEvent(event);
  if (lvSignatures_->rowCount() > 0) {
    // The stored index is clamped to the rows, so 5 with three rows selects the last row. The cell
    // is moved under filling_ so the details are not filled again, and the table takes focus for
    // the keyboard.
    const int row = std::clamp(currentIndex_, 0, lvSignatures_->rowCount() - 1);
    filling_ = true;
    lvSignatures_->setCurrentCell(row, 0);
    filling_ = false;
    lvSignatures_->setFocus();
  }
  AdjustColumns(false);
}

}  // namespace velnor
