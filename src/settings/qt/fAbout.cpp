/*
 * Builds the about dialog in code: a logo beside a column with the title, a description, two
 * caption and value rows, and one clickable label per entry of Links(), with history and close
 * buttons below. The two value texts come from setters called after construction, while
 * TranslateTexts sets every caption and button text. ShowAbout creates the dialog, hands it the
 * update context, texts and storage, and shows it without blocking.
 */
#include "settings/qt/fAbout.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSvgWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "settings/qt/fShowVersionHistory.h"
#include "views/uQtText.h"

namespace velnor {

// Built once on first use and returned by reference; the constructor numbers the link labels in
// this order, lblLink1 first.
const std::vector<std::string>& TISDOCAboutDlg::Links() {
  static const std::vector<std::string> links = {"https://www.velnor.cz/", "https://isdoc.cz/",
                                                 "https://www.ictu.cz/"};
  return links;
}

TISDOCAboutDlg::TISDOCAboutDlg(QWidget* parent) : TISDOCCustomForm(parent) {
  setObjectName("ISDOCAboutDlg");
  // Always opens in its designed size.
  SetSavingEnabled(false);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  auto* logo = new QSvgWidget(QStringLiteral(":/icons/logo.svg"), this);
  logo->setObjectName("imgProgram");
  logo->setFixedSize(72, 72);
  body->addWidget(logo, 0, Qt::AlignTop);
  body->addSpacing(12);

  auto* text = new QVBoxLayout;
  lblTitle_ = new QLabel(QStringLiteral("Velnor"), this);
  lblTitle_->setObjectName("lblProductName");
  QFont title = lblTitle_->font();
  title.setPointSizeF(title.pointSizeF() * 2);
  title.setBold(true);
  lblTitle_->setFont(title);
  text->addWidget(lblTitle_);
  lblMaker_ = new QLabel(this);
  lblMaker_->setObjectName("lblMaker");
  lblMaker_->setWordWrap(true);
  text->addWidget(lblMaker_);

  // Each value stands 4 pixels after the end of its own caption.
  auto row = [this, text](const char* captionName, const char* valueName, QLabel*& caption, QLabel*& value) {
    caption = new QLabel(this);
    caption->setObjectName(captionName);
    value = new QLabel(this);
    value->setObjectName(valueName);
    value->setWordWrap(true);
    // Only the value is bold; the caption keeps the dialog's font.
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    line->addWidget(caption, 0, Qt::AlignTop);
    // Stretch 0 on the caption and 1 on the value keeps the caption at its own width and lets the
    // value take the rest and wrap.
    line->addWidget(value, 1, Qt::AlignTop);
    text->addLayout(line);
  };
  row("lblVersionCaption", "lblVersion", lblVersionCaption_, lblVersion_);
  row("lblSupportedCaption", "lblSupported", lblSupportedCaption_, lblSupported_);

  for (size_t i = 0; i < Links().size(); ++i) {
    const QString url = Q(Links()[i]);
    // The URL fills both the href and the visible text through the one %1.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\" style=\"font-weight:bold\">%1</a>").arg(url), this);
    link->setObjectName(QStringLiteral("lblLink%1").arg(i + 1));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    // Activation hands the URL to the desktop's handler through QDesktopServices.
    connect(link, &QLabel::linkActivated, this, [](const QString& target) { QDesktopServices::openUrl(QUrl(target)); });
    text->addWidget(link);
  }
  text->addStretch(1);
  body->addLayout(text, 1);
  layout->addLayout(body, 1);

  auto* buttons = new QHBoxLayout;
  btnShowHistory_ = new QPushButton(this);
  btnShowHistory_->setObjectName("btnShowHistory");
  btnClose_ = new QPushButton(this);
  btnClose_->setObjectName("btnClose");
  // The default button, so Enter closes the dialog.
  btnClose_->setDefault(true);
  buttons->addWidget(btnShowHistory_);
  buttons->addStretch(1);
  buttons->addWidget(btnClose_);
  layout->addLayout(buttons);
  connect(btnShowHistory_, &QPushButton::clicked, this, &TISDOCAboutDlg::btnShowHistoryClick);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
  // Texts are set only after every label and button exists, since TranslateTexts touches all of
  // them.
  TranslateTexts();
  // Locks the window at 579 by 271 pixels, whatever size the layout would prefer.
  setFixedSize(579, 271);
}

void TISDOCAboutDlg::SetVersionText(const std::string& text) { lblVersion_->setText(Q(text)); }

void TISDOCAboutDlg::SetSupportedVersionsText(const std::string& text) { lblSupported_->setText(Q(text)); }

void TISDOCAboutDlg::TranslateTexts() {
  setWindowTitle(Tr("O programu"));
  lblVersionCaption_->setText(Tr("Verze:"));
  lblSupportedCaption_->setText(Tr("Podporované verze ISDOC:"));
  btnShowHistory_->setText(Tr("Historie"));
  btnShowHistory_->setToolTip(Tr("Zobrazí historii změn"));
  btnClose_->setText(Tr("OK"));
  lblMaker_->setText(
      Tr("Program Velnor vznikl na podporu formátu ISDOC, českého národního standardu elektronické faktury. Formát definovala pracovní skupina ISDOC sdružení ICT Unie."));
}

void TISDOCAboutDlg::btnShowHistoryClick() { ShowHistory(context_, Storage(), this); }

TISDOCAboutDlg* ShowAbout(QWidget* owner, const IISDocUpdateContextPtr& context,
                          const std::string& version, const std::string& supportedVersions,
                          const FormStoragePtr& storage) {
  auto* dialog = new TISDOCAboutDlg(owner);
  // The dialog deletes itself when closed, so the returned pointer is valid only until then.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->SetUpdateContext(context);
  dialog->SetVersionText(version);
  dialog->SetSupportedVersionsText(supportedVersions);
  dialog->SetFormStorage(storage);
  // Modal to the owner's window when there is one, otherwise to the whole application.
  dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  dialog->show();
  return dialog;
}

}  // namespace velnor
