#include "settings/qt/uKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <cstdlib>

#include "settings/qt/uQtFormStorage.h"

namespace velnor {

namespace {

constexpr const char* kValueName = "ProxyPassword";
constexpr const char* kService = "Velnor";
constexpr const char* kSecretService = "org.freedesktop.secrets";
constexpr int kWaitMs = 3000;

bool keyringFailed = false;

QString EntryKey(FormStorage& storage) {
  QString key = QString::fromLatin1(kValueName);
  if (auto* file = dynamic_cast<TQtFormStorage*>(&storage))
    key += QLatin1Char(':') + QFileInfo(QString::fromStdString(file->FileName())).absoluteFilePath();
  return key;
}

bool SessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // Without the variable, only the standard per-user socket counts: never start a bus ourselves.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && QFileInfo::exists(QString::fromLocal8Bit(runtime) + "/bus");
}

// Runs the job, waiting at most kWaitMs; the handler sees the job only when it finished in time.
template <typename Handler>
bool RunJob(QKeychain::Job* job, Handler handler) {
  QEventLoop loop;
  bool finished = false;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
    finished = true;
    handler(done);
    loop.quit();
  });
  QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
  job->setAutoDelete(true);
  job->start();
  if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!finished) keyringFailed = true;  // the job deletes itself whenever it ends
  return finished;
}

}  // namespace

bool TProxyPasswordStore::KeyringAvailable() {
  static const bool available = [] {
    if (!SessionBusConfigured()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kSecretService);
    if (registered.isValid() && registered.value()) return true;
    QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kSecretService);
  }();
  return available && !keyringFailed;
}

std::string TProxyPasswordStore::Read(FormStorage& storage) {
  const std::string stored = storage.ReadString(kValueName, "");
  // A password in the file was saved while the keyring refused it (locked, or not answering),
  // so it is newer than any keyring entry; the next save moves it into the keyring.
  if (!stored.empty() || !KeyringAvailable()) return stored;
  std::string password;
  auto* job = new QKeychain::ReadPasswordJob(kService);
  job->setKey(EntryKey(storage));
  RunJob(job, [&](QKeychain::Job* done) {
    if (done->error() == QKeychain::NoError)
      password = static_cast<QKeychain::ReadPasswordJob*>(done)->textData().toStdString();
    else if (done->error() != QKeychain::EntryNotFound)
      keyringFailed = true;
  });
  return password;
}

void TProxyPasswordStore::Write(FormStorage& storage, const std::string& password) {
  bool kept = false;
  if (KeyringAvailable()) {
    QKeychain::Job* job = nullptr;
    if (password.empty()) {
      job = new QKeychain::DeletePasswordJob(kService);
    } else {
      auto* write = new QKeychain::WritePasswordJob(kService);
      write->setTextData(QString::fromStdString(password));
      job = write;
    }
    job->setKey(EntryKey(storage));
    RunJob(job, [&](QKeychain::Job* done) {
      kept = done->error() == QKeychain::NoError ||
             (password.empty() && done->error() == QKeychain::EntryNotFound);
      if (!kept) keyringFailed = true;
    });
  }
  // Once in the keyring, no copy stays in the file (also clears one from before the keyring).
  storage.WriteString(kValueName, kept ? std::string() : password);
}

}  // namespace velnor
