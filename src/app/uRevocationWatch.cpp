#include "app/uRevocationWatch.h"

#include <QMetaObject>
#include <QPointer>

#include <vector>

#include "signature/uSignature.h"

namespace velnor {

TRevocationWatch::TRevocationWatch(TISDocSignatures* signatures, QObject* parent)
    : QObject(parent), signatures_(signatures) {
  if (signatures_ == nullptr || !signatures_->RevocationPending()) return;
  // The jobs hold their own certificate references: the worker touches no signature.
  struct TJob {
    int index;
    std::shared_ptr<TISDocSignature::TRevocationJob> job;
  };
  auto ref = [](X509* cert) {
    X509_up_ref(cert);
    return X509Ptr(cert);
  };
  std::vector<TJob> jobs;
  for (int i = 0; i < signatures_->Count(); ++i) {
    const auto* pending = signatures_->Get(i)->PendingRevocation();
    if (pending == nullptr) continue;
    auto copy = std::make_shared<TISDocSignature::TRevocationJob>();
    copy->signer = ref(pending->signer.get());
    for (const auto& c : pending->carried) copy->carried.push_back(ref(c.get()));
    jobs.push_back({i, std::move(copy)});
  }
  QPointer<TRevocationWatch> self(this);
  worker_ = std::thread([this, self, jobs, abort = abort_] {
    for (const TJob& j : jobs) {
      auto checked = TISDocSignature::CheckRevocation(*j.job, [abort] { return abort->load(); });
      if (abort->load()) return;
      auto answer = std::make_shared<std::unique_ptr<TISDocSignatureCRL>>(std::move(checked));
      // The destructor joins this thread before the watch goes; a call still queued then is
      // dropped with the watch, and the answer with it.
      QMetaObject::invokeMethod(
          this,
          [self, index = j.index, answer] {
            if (!self) return;
            if (TISDocSignature* s = self->signatures_->Get(index)) s->SettleRevocation(std::move(*answer));
            if (!self->signatures_->RevocationPending()) {
              self->signatures_->RevocationSettled();
              emit self->settled();
            }
          },
          Qt::QueuedConnection);
    }
  });
}

TRevocationWatch::~TRevocationWatch() {
  abort_->store(true);
  if (worker_.joinable()) worker_.join();
}

}  // namespace velnor
