// Asks about revocation off the window's thread: the signatures of an open document were
// verified with revocation pending; the answers come on a worker thread and settle the
// verdicts on the window's thread, which then shows them.
#pragma once

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

namespace velnor {

class TISDocSignatures;

class TRevocationWatch : public QObject {
  Q_OBJECT
 public:
  // Starts at once when a signature is pending; the signatures must outlive the watch.
  TRevocationWatch(TISDocSignatures* signatures, QObject* parent = nullptr);
  // Stops the downloads at their next network event and waits for the worker.
  ~TRevocationWatch() override;

 signals:
  // Every pending signature has its answer (on the window's thread).
  void settled();

 private:
  TISDocSignatures* signatures_;
  std::shared_ptr<std::atomic<bool>> abort_ = std::make_shared<std::atomic<bool>>(false);
  std::thread worker_;
};

}  // namespace velnor
