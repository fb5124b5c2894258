#include "settings/qt/fShowMessageForm.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace velnor {

std::unique_ptr<QWidget> ShowWaitMessage(QWidget* owner, const std::string& text) {
  auto form = std::make_unique<QDialog>(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  form->setObjectName("ShowMessageForm");
  form->setWindowTitle(QStringLiteral("Velnor"));
  form->setModal(false);
  auto* layout = new QVBoxLayout(form.get());
  layout->setContentsMargins(24, 20, 24, 20);
  auto* label = new QLabel(QString::fromStdString(text), form.get());
  label->setObjectName("lblText");
  label->setWordWrap(true);
  label->setMinimumWidth(320);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  form->adjustSize();
  form->setFixedSize(form->size());
  form->show();
  form->raise();
  // Paint it now: the work that follows blocks the event loop.
  form->repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return form;
}

}  // namespace velnor
