/*
 * Shows a fixed-size dialog saying that a document's ISDOC version is higher than the highest
 * version this program supports, and offers to look for an update. The constructor lays out an
 * information icon, a selectable message and two buttons, then fills the texts through
 * TranslateTexts, which runs again on each show. The update button only starts a check on the
 * update object and leaves the dialog open; Cancel rejects it. ShowUpdateQuestionForm opens the
 * dialog without blocking, and the dialog deletes itself when closed.
 */
#include "update/qt/fUpdateQuestionForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "core/uXMLUtils.h"
#include "settings/uFunc.h"
#include "update/uUpdate.h"
#include "views/uQtText.h"

namespace velnor {

// The newest supported version is read once, when the dialog is built.
TUpdateQuestionForm::TUpdateQuestionForm(TVelnorUpdate* update, const std::string& documentVersion,
                                         const std::string& fileName, QWidget* parent)
    : QDialog(parent),
      update_(update),
      documentVersion_(documentVersion),
      newestVersion_(NewestSupportedVersion()),
      fileName_(fileName) {
  setObjectName("UpdateQuestionForm");
  // Removes the context-help button from the title bar.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* picture = new QLabel(this);
  picture->setObjectName("imgInformation");
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
  picture->setAlignment(Qt::AlignTop);
  row->addWidget(picture, 0, Qt::AlignTop);
  lblMessage_ = new QLabel(this);
  lblMessage_->setObjectName("lblMessage");
  lblMessage_->setWordWrap(true);
  lblMessage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(lblMessage_, 1);
  layout->addLayout(row, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOK_ = new QPushButton(this);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  btnCancel_ = new QPushButton(this);
  btnCancel_->setObjectName("btnCancel");
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnCancel_);
  layout->addLayout(buttons);
  connect(btnOK_, &QPushButton::clicked, this, &TUpdateQuestionForm::btnOKClick);
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
  TranslateTexts();
  // The size is fixed after the texts are set, and the message wraps within it.
  setFixedSize(719, 174);
}

QString TUpdateQuestionForm::MessageText() const { return lblMessage_->text(); }

void TUpdateQuestionForm::TranslateTexts() {
  setWindowTitle(Tr("Informace"));
  // The document version fills the first placeholder and the one in the last paragraph; the newest
  // supported version fills the second. Paragraphs are separated by blank lines.
  const std::string text =
      FormatText(Translate("Verze vybraného ISDOC dokladu (%s) je vyšší než nejvyšší verze (%s) podporovaná právě spuštěným programem."),
                 {documentVersion_, newestVersion_}) +
      "\n\n" + Translate("ISDOC doklad této verze nelze současnou verzí programu zpracovat.") + "\n\n" +
      FormatText(Translate("Doporučujeme provést kontrolu, zda je k dispozici nová aktualizace, podporující verzi (%s) ISDOC dokladu."),
                 {documentVersion_});
  lblMessage_->setText(Q(text));
  btnOK_->setText(Tr("Aktualizace"));
  btnCancel_->setText(Tr("Storno"));
}

void TUpdateQuestionForm::showEvent(QShowEvent* event) {
  TranslateTexts();
  // Retranslates, then centres the dialog on the available area of its own screen. Without a
  // screen the position is left as it is.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  QDialog::showEvent(event);
}

// Without an update object the button does nothing.
void TUpdateQuestionForm::btnOKClick() {
  // The dialog stays: the check shows its own message or the wizard.
  if (update_) update_->Check(true);
}

TUpdateQuestionForm* ShowUpdateQuestionForm(TVelnorUpdate* update, const std::string& documentVersion,
                                            const std::string& fileName, QWidget* parent) {
  auto* form = new TUpdateQuestionForm(update, documentVersion, fileName, parent);
  // The dialog deletes itself when closed, so the returned pointer is valid only until then. It is
  // window-modal over a parent and application-modal without one, and show() returns at once.
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  form->show();
  return form;
}

}  // namespace velnor
