/*
 * Shows the update controller's message boxes and wizard on the main window, and closes the window
 * or opens targets on its behalf. Every dialog is created on the heap, deletes itself on close and
 * is opened with open(), so each call returns at once. The window is held through a QPointer, so
 * the methods do nothing once it is gone.
 */
#include "app/uVelnorUpdateUI.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "update/qt/fUpdate.h"
#include "views/uQtText.h"

namespace velnor {

TVelnorUpdateUI::TVelnorUpdateUI(QWidget* window, IMainThreadDispatcherPtr dispatcher)
    : window_(window), dispatcher_(std::move(dispatcher)) {}

void TVelnorUpdateUI::ShowBox(bool error, const std::string& caption, const std::string& text) {
  if (!window_) return;
  auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information, Q(caption),
                              Q(text), QMessageBox::Ok, window_);
  box->setObjectName("UpdateMessageBox");
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The OK text is set through Tr here, not left to Qt's catalogue.
  box->button(QMessageBox::Ok)->setText(Tr("OK"));
  box->open();
}

void TVelnorUpdateUI::ShowError(const std::string& caption, const std::string& text) {
  ShowBox(true, caption, text);
}

void TVelnorUpdateUI::ShowInformation(const std::string& caption, const std::string& text) {
  ShowBox(false, caption, text);
}

void TVelnorUpdateUI::ShowUpdateWizard(const IISDocUpdateContextPtr& context,
                                       const IISDocUpdateInfoPtr& update,
                                       const FormStoragePtr& storage) {
  if (!window_) return;
  // A second check (the question's button pressed again) brings the open wizard forward.
  for (TVelnorUpdateForm* open : window_->findChildren<TVelnorUpdateForm*>()) {
    if (open->isVisible()) {
      open->raise();
      open->activateWindow();
      return;
    }
  }
  auto* wizard = new TVelnorUpdateForm(window_);
  wizard->setAttribute(Qt::WA_DeleteOnClose);
  // shared_from_this requires this object to be owned by a shared_ptr already; otherwise it
  // throws.
  wizard->SetUpdate(context, update, dispatcher_, shared_from_this());
  if (storage) wizard->SetFormStorage(storage);
  wizard->open();
}

void TVelnorUpdateUI::CloseMainWindow() {
  // After the wizard's own click has ended.
  QPointer<QWidget> window = window_;
  // The queued lambda checks the pointer again, because the window may be gone before it runs.
  if (window) QMetaObject::invokeMethod(window, [window] { if (window) window->close(); }, Qt::QueuedConnection);
}

bool TVelnorUpdateUI::OpenWithDesktop(const std::string& target) {
  // A local path (a file or a folder) or a web address; never a command line.
  const QUrl url = !target.empty() && target.front() == '/' ? QUrl::fromLocalFile(Q(target))
                                                            : QUrl(Q(target), QUrl::StrictMode);
  return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace velnor
