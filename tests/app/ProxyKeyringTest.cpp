// The proxy password in a real desktop keyring: a session bus and a Secret Service provider of
// the test's own over a private home, and the program run several times against them, each run
// with a freshly started provider reading its store from disk.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/UiTestSupport.h"
#include "settings/qt/fUpdateSettings.h"
#include "settings/qt/uKeyring.h"
#include "settings/qt/uQtFormStorage.h"
#include "views/uQtText.h"

namespace velnor::test {
namespace {

namespace fs = std::filesystem;

// Distinct enough to be found in any file that holds it; plain ASCII, so no file format can
// hide it behind an escape.
constexpr const char* kProxyPassword = "Velnor-proxy-pw-5b1e93";
constexpr const char* kNewerPassword = "Velnor-proxy-pw-newer-7c40d2";
constexpr const char* kKeyringPassword = "keyring-unlock-test";
constexpr const char* kStepVariable = "VELNOR_KEYRING_STEP";
constexpr const char* kSettingsVariable = "VELNOR_KEYRING_SETTINGS";
constexpr int kStartMs = 15000;

// Runs a daemon (the arguments after the first) under a shell that ends it once the shell's
// input closes: when Stop() closes it, or when the test process ends in any way, as the system
// closes the pipe then. The first argument is written to the daemon's input.
constexpr const char* kGuard =
    "input=$1; shift\n"
    "printf %s \"$input\" | \"$@\" &\n"
    "daemon=$!\n"
    "read -r _\n"
    "kill $daemon 2>/dev/null\n"
    "wait $daemon\n";

// A session bus that activates nothing, and gnome-keyring's Secret Service on it, unlocked
// with a test password or left locked (with no prompter to unlock it). Homes and runtime
// folder lie under root; both daemons are stopped when the object goes.
class TPrivateKeyring {
 public:
  TPrivateKeyring(const std::string& root, bool unlocked) : root_(root), unlocked_(unlocked) {
    for (const char* sub : {"home", "run", "data", "config", "cache"}) fs::create_directories(root + "/" + sub);
    fs::permissions(root + "/run", fs::perms::owner_all);
    if (StartBus()) StartProvider();
  }
  ~TPrivateKeyring() {
    Stop(provider_);
    Stop(bus_);
  }
  TPrivateKeyring(const TPrivateKeyring&) = delete;
  TPrivateKeyring& operator=(const TPrivateKeyring&) = delete;

  static std::string MissingPrograms() {
    std::string missing;
    for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"})
      if (QStandardPaths::findExecutable(program).isEmpty()) missing += std::string(missing.empty() ? "" : ", ") + program;
    return missing;
  }

  bool Running() const { return failure_.empty(); }
  const std::string& Failure() const { return failure_; }

  // The environment of a run of the program inside the private home, on the private bus.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", Q(root_ + "/home"));
    env.insert("XDG_RUNTIME_DIR", Q(root_ + "/run"));
    env.insert("XDG_DATA_HOME", Q(root_ + "/data"));
    env.insert("XDG_CONFIG_HOME", Q(root_ + "/config"));
    env.insert("XDG_CACHE_HOME", Q(root_ + "/cache"));
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    // A desktop named here would choose its own wallet over the Secret Service.
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"})
      env.remove(desktop);
    return env;
  }

 private:
  void Start(QProcess& process, const QString& input, const QString& program, const QStringList& arguments) {
    process.setProcessEnvironment(Environment());
    process.start("/bin/sh", QStringList{"-c", kGuard, "sh", input, program} + arguments);
  }
  static void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.closeWriteChannel();
    if (!process.waitForFinished(kStartMs)) ADD_FAILURE() << "a daemon did not stop";
  }
  bool Fail(const std::string& why, QProcess& process) {
    failure_ = why + ": " + process.errorString().toStdString() + "\n" +
               process.readAllStandardError().toStdString();
    return false;
  }

  bool StartBus() {
    const std::string config = root_ + "/bus.conf";
    WriteFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:dir=" + root_ + "/run</listen><auth>EXTERNAL</auth>"
              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    Start(bus_, "", "dbus-daemon", {"--config-file=" + Q(config), "--print-address=1", "--nofork", "--nopidfile"});
    if (!bus_.waitForStarted(kStartMs)) return Fail("dbus-daemon did not start", bus_);
    while (!bus_.canReadLine()) {
      if (!bus_.waitForReadyRead(kStartMs)) return Fail("dbus-daemon gave no address", bus_);
    }
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    return true;
  }

  bool StartProvider() {
    const QString name = "velnor-keyring-test";
    bool registered = false;
    {
      QDBusConnection bus = QDBusConnection::connectToBus(address_, name);
      if (!bus.isConnected()) {
        failure_ = "the private bus does not answer: " + bus.lastError().message().toStdString();
        QDBusConnection::disconnectFromBus(name);
        return false;
      }
      QDBusServiceWatcher watcher("org.freedesktop.secrets", bus, QDBusServiceWatcher::WatchForRegistration);
      QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] { registered = true; });
      QStringList arguments = {"--foreground", "--components=secrets"};
      if (unlocked_) arguments << "--unlock";
      // --unlock reads the keyring's password from its input up to the end.
      Start(provider_, unlocked_ ? kKeyringPassword : "", "gnome-keyring-daemon", arguments);
      if (provider_.waitForStarted(kStartMs)) {
        (void)QTest::qWaitFor([&] { return registered || provider_.state() == QProcess::NotRunning; }, kStartMs);
        registered = registered || bus.interface()->isServiceRegistered("org.freedesktop.secrets").value();
      }
    }
    QDBusConnection::disconnectFromBus(name);
    return registered || Fail("gnome-keyring-daemon offers no Secret Service", provider_);
  }

  std::string root_;
  bool unlocked_;
  QString address_;
  QProcess bus_, provider_;
  std::string failure_;
};

// Every file below the folder that holds the text, in the clear.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && ReadFile(entry.path().string()).find(text) != std::string::npos)
      found.push_back(entry.path().string());
  }
  return found;
}

// One run of the program: the password its window starts with, what the user then types into
// the settings dialog (nothing when null), and whether the keyring is unlocked for it.
struct TRun {
  const char* name;
  const char* found;
  const char* typed;
  bool unlocked;
};

const TRun kRuns[] = {
    {"write", "", kProxyPassword, true},
    {"read-and-clear", kProxyPassword, "", true},
    {"cleared", "", nullptr, true},
    {"write-while-locked", "", kNewerPassword, false},
    {"read-newer", kNewerPassword, nullptr, true},
};

const TRun& RunNamed(const std::string& name) {
  for (const TRun& run : kRuns)
    if (name == run.name) return run;
  throw std::invalid_argument("unknown run " + name);
}

class ProxyKeyringTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (std::getenv(kStepVariable)) return;
    if (const std::string missing = TPrivateKeyring::MissingPrograms(); !missing.empty())
      GTEST_SKIP() << "no Secret Service to test the keyring with (" << missing
                   << " not installed; scripts/install-deps.sh installs them)";
    root = dir.File("private");
    settings = root + "/config/Velnor/Velnor.conf";
    fs::create_directories(root + "/config/Velnor");
    TQtFormStorage store(settings);
    for (const auto& [name, value] : SettingValues{{"TestMode", "0"}, {"Language", "cs"}, {"AutoUpdate", "FALSE"},
                                                    {"ProxyType", "2"}, {"ProxyHost", "proxy.invalid"},
                                                    {"ProxyPort", "3128"}, {"ProxyUser", "novak"},
                                                    {"AllowWriteErrorLogFileName", root + "/ISDOCLog.xml"}})
      store.WriteString(name, value);
  }

  // Runs the program once, in a process of its own (this test again, doing the one run), with
  // a keyring started for that run alone.
  void Run(const std::string& name) {
    SCOPED_TRACE(name);
    const TRun& step = RunNamed(name);
    TPrivateKeyring keyring(root, step.unlocked);
    if (!keyring.Running()) {
      ASSERT_FALSE(started) << "the keyring started once, then not:\n" << keyring.Failure();
      GTEST_SKIP() << "no Secret Service to test the keyring with: " << keyring.Failure();
    }
    started = true;
    QProcess run;
    QProcessEnvironment env = keyring.Environment();
    env.insert(kStepVariable, Q(name));
    env.insert(kSettingsVariable, Q(settings));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    run.start(QCoreApplication::applicationFilePath(),
              {QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
    const bool finished = run.waitForFinished(120000);
    if (!finished) run.kill(), run.waitForFinished();
    const std::string output = run.readAll().toStdString();
    ASSERT_TRUE(finished) << "the run did not end:\n" << output;
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << "the run crashed:\n" << output;
    ASSERT_EQ(run.exitCode(), 0) << "the run failed:\n" << output;
    ASSERT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
  }

  // Inside the run's process: the window over the shared settings file, as the user meets it.
  void DoRun(const std::string& name) {
    const TRun& step = RunNamed(name);
    settingsFile = std::getenv(kSettingsVariable);
    ASSERT_TRUE(TProxyPasswordStore::KeyringAvailable()) << "the program does not see the keyring on the bus";
    NewForm();
    EXPECT_EQ(form->Connection().ProxyPassword, step.found);
    if (step.typed) {
      std::string shown;
      OnNextModal<TISDocUpdateSettingsDlg>([&](TISDocUpdateSettingsDlg* d) {
        shown = S(d->edProxyPassword->text());
        d->edProxyPassword->setText(step.typed);
        d->btnOK->click();
      });
      Trigger("actUpdateSettings");
      EXPECT_EQ(shown, step.found);
      EXPECT_EQ(form->Connection().ProxyPassword, step.typed);
    }
    form->close();
    form.reset();
    EXPECT_EQ(TProxyPasswordStore::KeyringAvailable(), step.unlocked) << "whether a keyring call failed";
    EXPECT_TRUE(errors.empty()) << errors.front();
  }

  void ExpectNowhereInTheClear() {
    for (const char* password : {kProxyPassword, kNewerPassword})
      EXPECT_EQ(FilesHolding(root, password), std::vector<std::string>{}) << password << " in the clear";
    EXPECT_NE(ReadFile(settings).find("\nProxyPassword=\n"), std::string::npos) << "saved, and empty in the file";
  }

  std::string root, settings;
  bool started = false;
};

TEST_F(ProxyKeyringTest, PasswordLivesInTheKeyringAcrossRunsAndIsClearedThere) {
  if (const char* step = std::getenv(kStepVariable)) return DoRun(step);
  for (const char* name : {"write", "read-and-clear", "cleared"}) {
    ASSERT_NO_FATAL_FAILURE(Run(name));
    if (IsSkipped()) return;
    ExpectNowhereInTheClear();
  }
  EXPECT_TRUE(fs::exists(root + "/data/keyrings")) << "the provider kept its store in the private home";
}

// A run with the keyring locked keeps the password typed in it in the file; the next run with
// the keyring open takes that newer one, not the older entry, and moves it into the keyring.
TEST_F(ProxyKeyringTest, PasswordSavedWhileTheKeyringWasLockedWinsAndMovesIntoIt) {
  if (const char* step = std::getenv(kStepVariable)) return DoRun(step);
  ASSERT_NO_FATAL_FAILURE(Run("write"));
  if (IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(Run("write-while-locked"));
  EXPECT_NE(ReadFile(settings).find(kNewerPassword), std::string::npos) << "nowhere else to keep it";
  ASSERT_NO_FATAL_FAILURE(Run("read-newer"));
  ExpectNowhereInTheClear();
}

}  // namespace
}  // namespace velnor::test
