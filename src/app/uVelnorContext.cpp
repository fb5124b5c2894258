/*
 * Implements the window's context objects and the main-thread dispatcher. TVelnorContext forwards
 * each call to the main window it was built with and keeps only the raise-errors flag itself.
 * TISDocUpdateContext reads and writes either the window's connection settings or a private copy
 * made by Snapshot. The dispatcher runs tasks on the application object's thread.
 */
#include "app/uVelnorContext.h"

#include <QCoreApplication>
#include <QThread>
#include <cassert>

#include "app/fVelnor.h"

namespace velnor {

TVelnorContext::TVelnorContext(TVelnorForm* form) : form_(form) {
  assert(form_ && "a context needs the main window");
}

bool TVelnorContext::GetPreviewInfoPanelVisible() { return form_->PreviewInfoPanelVisible; }
void TVelnorContext::SetPreviewInfoPanelVisible(bool value) { form_->PreviewInfoPanelVisible = value; }
bool TVelnorContext::GetPreviewDetailsVisible() { return form_->PreviewDetailsVisible; }
void TVelnorContext::SetPreviewDetailsVisible(bool value) { form_->PreviewDetailsVisible = value; }
void TVelnorContext::ShowDocumentPreview() { form_->ShowDocumentPreview(); }
void TVelnorContext::ShowSupplementPreview(const std::shared_ptr<IISDocSupplement>& supplement) {
  form_->ShowSupplementPreview(supplement);
}
void TVelnorContext::ExportToPath() { form_->ExportToPath(); }
std::string TVelnorContext::NewTempFileName(const std::string& extension) {
  return form_->NewTempFileName(extension);
}
std::shared_ptr<IISDocValidMessages> TVelnorContext::GetMessages() { return form_->Messages(); }
std::string TVelnorContext::GetTestMode() { return form_->Connection().TestMode; }
void TVelnorContext::SetTestMode(const std::string& value) { form_->Connection().TestMode = value; }
FormStoragePtr TVelnorContext::GetFormStorage() { return form_->Storage(); }
void TVelnorContext::ShowErrorPreview() { form_->ShowErrorPreview(); }
// parent comes through the interface untyped and must point to a QWidget or be null.
void TVelnorContext::ShowErrorPreviewIn(void* parent) {
  form_->ShowErrorPreviewIn(static_cast<QWidget*>(parent));
}

TISDocUpdateContext::TISDocUpdateContext(TConnectionSettings* settings) : s_(settings) {
  assert(s_ && "an update context needs the main window's settings");
}

std::shared_ptr<TISDocUpdateContext> TISDocUpdateContext::Snapshot(
    const TConnectionSettings& settings) {
  // Plain new, because the default constructor is private and make_shared cannot reach it.
  std::shared_ptr<TISDocUpdateContext> context(new TISDocUpdateContext());
  context->own_ = std::make_unique<TConnectionSettings>(settings);
  // s_ points into own_, so the copy lives exactly as long as this context.
  context->s_ = context->own_.get();
  return context;
}

void TQtMainThreadDispatcher::Post(std::function<void()> task) {
  // Returns at once; the task runs later in the event loop of qApp's thread.
  QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

void TQtMainThreadDispatcher::Invoke(std::function<void()> task) {
  // Runs inline on the GUI thread, because a blocking queued call to the caller's own thread would
  // deadlock.
  if (QThread::currentThread() == qApp->thread()) {
    task();
  } else {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::BlockingQueuedConnection);
  }
}

}  // namespace velnor
