/*
 * This dialog shows the version history in a read-only memo. ShowHistory builds it and shows the
 * wait note while Download fetches the text on a worker thread, keeping this thread's event loop
 * running. It then shows the filled dialog without blocking the caller.
 */
#include "settings/qt/fShowVersionHistory.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "settings/qt/fShowMessageForm.h"
#include "update/uUpdate.h"
#include "views/uQtText.h"

namespace velnor {

TISDOCShowVersionHistory::TISDOCShowVersionHistory(QWidget* parent) : TISDOCCustomForm(parent) {
  setObjectName("ISDOCShowVersionHistory");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* layout = new QVBoxLayout(this);
  memHistory_ = new QPlainTextEdit(this);
  memHistory_->setObjectName("memHistory");
  memHistory_->setReadOnly(true);
  memHistory_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(memHistory_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnClose_ = new QPushButton(this);
  btnClose_->setObjectName("btnClose");
  btnClose_->setDefault(true);
  buttons->addWidget(btnClose_);
  layout->addLayout(buttons);
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumSize(320, 240);
  resize(691, 499);
  TranslateTexts();
}

void TISDOCShowVersionHistory::TranslateTexts() {
  setWindowTitle(Tr("Historie"));
  btnClose_->setText(Tr("OK"));
}

QString TISDOCShowVersionHistory::HistoryText() const { return memHistory_->toPlainText(); }

void TISDOCShowVersionHistory::Download() {
  // Without an update context nothing is fetched and the memo stays empty.
  if (!context_) return;
  // The worker has its own copy of the settings and ends by itself; the loop only waits.
  IISDocUpdateContextPtr settings = SnapshotUpdateContext(*context_);
  auto result = std::make_shared<TVersionHistory>();
  QEventLoop loop;
  std::atomic<bool> done{false};
  // loop and done are captured by reference; they outlive the thread because join comes before
  // Download returns.
  std::thread worker([&, settings, result] {
    *result = LoadVersionHistory(settings);
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // If the worker has already finished, the loop is skipped. Otherwise the loop runs only until
  // the queued quit arrives, painting but ignoring user input.
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  failed_ = result->Failed;
  QString text;
  for (const std::string& line : result->Lines) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += Q(line);
  }
  // Lines are joined with '\n', and any CRLF inside a line is reduced to '\n' so the memo shows no
  // stray carriage returns.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  memHistory_->setPlainText(text);
}

TISDOCShowVersionHistory* ShowHistory(const IISDocUpdateContextPtr& context,
                                      const FormStoragePtr& storage, QWidget* owner) {
  auto* dialog = new TISDOCShowVersionHistory(owner);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->SetUpdateContext(context);
  dialog->SetFormStorage(storage);
  {
    // The wait note is destroyed at the end of this block, before the dialog appears.
    std::unique_ptr<QWidget> wait =
        ShowWaitMessage(owner, Translate("Počkejte na stažení seznamu historie změn z internetu."));
    dialog->Download();
  }
  // With no owner, the dialog blocks the whole application instead of one window.
  dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  dialog->show();
  return dialog;
}

}  // namespace velnor
