/*
 * One dialog class shows a logo, a message in either a read-only memo or a label, a check box and
 * OK, and three helpers build it for different uses. The modal helper runs exec and copies the box
 * back only on OK. The two non-modal helpers force an immediate paint because their callers then
 * block the event loop. One keeps the form for the length of a callback; the other hands ownership
 * to the caller. Each show centres the window on its owner's top-level window.
 */
#include "settings/qt/fShowMessageForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSvgWidget>
#include <QVBoxLayout>

#include "views/uQtText.h"

namespace velnor {

namespace {

// These are both the starting size and the minimum size, so the message is never squeezed below
// them.
constexpr int kDesignedWidth = 420;
constexpr int kDesignedHeight = 190;

// Paint now: the work that follows blocks the event loop.
void PaintNow(QWidget* form) {
  form->show();
  form->raise();
  form->repaint();
  // User input stays queued, so a click cannot act on the window while the caller's work blocks.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

TShowMessageForm::TShowMessageForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName("ShowMessageForm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);

  auto* top = new QHBoxLayout;
  auto* picture = new QSvgWidget(QStringLiteral(":/icons/logo.svg"), this);
  picture->setObjectName("imgProgram");
  picture->setFixedSize(48, 48);
  top->addWidget(picture, 0, Qt::AlignTop);
  lblMessage = new QLabel(this);
  lblMessage->setObjectName("lblMessage");
  lblMessage->setWordWrap(true);
  lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblMessage->hide();
  top->addWidget(lblMessage, 1);
  memMessage = new QPlainTextEdit(this);
  memMessage->setObjectName("memMessage");
  memMessage->setReadOnly(true);
  memMessage->setFrameShape(QFrame::NoFrame);
  memMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memMessage->viewport()->setAutoFillBackground(false);
  memMessage->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  top->addWidget(memMessage, 1);
  layout->addLayout(top, 1);

  auto* bottom = new QHBoxLayout;
  chkNotShowAnyMore = new QCheckBox(this);
  chkNotShowAnyMore->setObjectName("chkNotShowAnyMore");
  bottom->addWidget(chkNotShowAnyMore, 1);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  bottom->addWidget(btnOK);
  layout->addLayout(bottom);

  resize(kDesignedWidth, kDesignedHeight);
  setMinimumSize(kDesignedWidth, kDesignedHeight);
  TranslateTexts();
}

void TShowMessageForm::TranslateTexts() {
  setWindowTitle(Tr("Zpráva"));
  chkNotShowAnyMore->setText(Tr("Tento dialog příště nezobrazovat"));
}

void TShowMessageForm::SetText(const std::string& text, bool useLabel) {
  // Both controls hold the text so either can be made visible later; useLabel only chooses which
  // one shows.
  lblMessage->setText(Q(text));
  memMessage->setPlainText(Q(text));
  lblMessage->setVisible(useLabel);
  memMessage->setVisible(!useLabel);
}

void TShowMessageForm::HideControls() {
  // This uses the button's laid-out top when the layout has run, and otherwise estimates it from
  // the bottom. With height 190, margin 12 and a 23-pixel button, the top is 155 and the window
  // shrinks to 179.
  const int buttonTop = btnOK->geometry().top() > 0 ? btnOK->geometry().top()
                                                    : height() - layout()->contentsMargins().bottom() -
                                                          btnOK->sizeHint().height();
  chkNotShowAnyMore->hide();
  btnOK->hide();
  const int shrunk = buttonTop + 24;
  setMinimumHeight(shrunk);
  resize(width(), shrunk);
}

void TShowMessageForm::CenterOnOwner() {
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  // With no owner, or a hidden one, the window system chooses the position.
  if (!owner || !owner->isVisible()) return;
  move(owner->frameGeometry().center() - rect().center());
}

void TShowMessageForm::showEvent(QShowEvent* event) {
  // This runs before the base handler so the window appears already centred.
  CenterOnOwner();
  QDialog::showEvent(event);
}

bool ShowMessageWithCheck(QWidget* owner, const std::string& text, bool& doNotShowAgain) {
  TShowMessageForm form(owner);
  form.SetText(text);
  form.chkNotShowAnyMore->setChecked(doNotShowAgain);
  form.btnOK->setFocus();
  // Closing by the title bar rejects the dialog, so doNotShowAgain keeps its value.
  if (form.exec() != QDialog::Accepted) return false;
  doNotShowAgain = form.chkNotShowAnyMore->isChecked();
  return true;
}

void ShowMessageWhile(QWidget* owner, const std::string& text, bool hideControls,
                      const std::function<void()>& work) {
  // Destroyed when the work returns or throws.
  auto form = std::make_unique<TShowMessageForm>(owner);
  form->setModal(false);
  form->SetText(text);
  if (hideControls) {
    // Activating the layout first lets HideControls read the button's real position.
    form->layout()->activate();
    form->HideControls();
  }
  PaintNow(form.get());
  if (work) work();
}

std::unique_ptr<QWidget> ShowWaitMessage(QWidget* owner, const std::string& text) {
  auto form = std::make_unique<TShowMessageForm>(owner);
  // Only a title bar hint with CustomizeWindowHint gives no close button, so the window stays
  // until the caller destroys it.
  form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  form->setModal(false);
  form->SetText(text, true);
  form->lblMessage->setAlignment(Qt::AlignCenter);
  form->chkNotShowAnyMore->hide();
  form->btnOK->hide();
  form->layout()->activate();
  // The width stays at the designed minimum, and the height is what the label and margins need.
  form->setFixedSize(form->minimumSize().width(), form->sizeHint().height());
  PaintNow(form.get());
  return form;
}

}  // namespace velnor
