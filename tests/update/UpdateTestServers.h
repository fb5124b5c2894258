// Local servers and a main-thread loop for the update tests. Servers run as child processes
// on 127.0.0.1 and are stopped with their object.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "settings/iVelnor.h"
#include "support/TestSupport.h"
#include "update/uUpdate.h"

namespace velnor::test {

class ServerProcess {
 public:
  // Starts the program with the arguments (no shell). With announcesPort the child prints
  // "PORT <n>" when ready; otherwise port is where it listens and readiness is a connect.
  ServerProcess(const std::vector<std::string>& argv, bool announcesPort, int port = 0);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  int Port() const { return port_; }
  std::string Address(const std::string& scheme) const;

 private:
  void Stop();
  int pid_ = -1;
  int port_ = 0;
};

// Python with the FTP server library (the distribution's interpreter).
std::string Python();
std::string ServersScript();

// update_servers.py of the given kind with extra arguments.
std::unique_ptr<ServerProcess> StartPythonServer(const std::string& kind,
                                                 const std::vector<std::string>& args);

// Runs a program to its end without a shell; returns its exit status.
int RunAndWait(const std::vector<std::string>& argv);
// A self-signed certificate for 127.0.0.1 (cert and key in PEM).
void MakeTestCertificate(const std::string& certFile, const std::string& keyFile);

// The update list signed (enveloped, whole document) by the test publisher: the signer of
// the signature tests' throw-away PKI.
std::string SignedUpdateList(const std::string& xml);
// Pins the test publisher's certificate in dir as the update machinery's installation data
// while it lives. Made before the test starts threads (the PKI sets the environment).
class TestPublisher {
 public:
  explicit TestPublisher(const std::string& dir);
  ~TestPublisher();
  TestPublisher(const TestPublisher&) = delete;
  TestPublisher& operator=(const TestPublisher&) = delete;
  const std::string& Dir() const { return dir_; }
  // Marks the installation as made by a package manager of the format ("deb").
  void SetPackaged(const std::string& format);

 private:
  std::string dir_;
};

// The main-thread loop of the tests: Post queues, RunUntil runs the queue on the caller.
class TestLoop : public IMainThreadDispatcher {
 public:
  void Post(std::function<void()> task) override;
  void Invoke(std::function<void()> task) override;
  // Runs queued tasks until the condition holds; false after the time-out (seconds).
  bool RunUntil(const std::function<bool()>& condition, double timeoutSeconds = 30);
  // Runs what is queued now and what arrives within the grace period.
  void Drain(double graceSeconds = 0.2);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
};

// Update settings in memory.
class TestUpdateContext : public IISDocUpdateContext {
 public:
  std::string GetVersion() override { return version; }
  std::string GetUpdateURL() override { return updateURL; }
  int GetProxyType() override { return proxyType; }
  std::string GetProxyHost() override { return proxyHost; }
  std::string GetProxyPort() override { return proxyPort; }
  std::string GetProxyUser() override { return proxyUser; }
  std::string GetProxyPassword() override { return proxyPassword; }
  bool GetFTPPassiveMode() override { return ftpPassive; }
  std::string GetTestMode() override { return testMode; }
  void SetUpdateURL(const std::string& v) override { updateURL = v; }
  void SetProxyType(int v) override { proxyType = v; }
  void SetProxyHost(const std::string& v) override { proxyHost = v; }
  void SetProxyPort(const std::string& v) override { proxyPort = v; }
  void SetProxyUser(const std::string& v) override { proxyUser = v; }
  void SetProxyPassword(const std::string& v) override { proxyPassword = v; }
  void SetFTPPassiveMode(bool v) override { ftpPassive = v; }
  void SetTestMode(const std::string& v) override { testMode = v; }

  std::string version = kProgramVersion;
  std::string updateURL;
  int proxyType = 0;
  std::string proxyHost, proxyPort, proxyUser, proxyPassword;
  bool ftpPassive = true;
  std::string testMode;
};

// Records what the update machinery asked of the user interface.
class RecordingUI : public IISDocUpdateUI {
 public:
  void ShowError(const std::string& caption, const std::string& text) override {
    errors.push_back(caption + "|" + text);
  }
  void ShowInformation(const std::string& caption, const std::string& text) override {
    infos.push_back(caption + "|" + text);
  }
  void ShowUpdateWizard(const IISDocUpdateContextPtr&, const IISDocUpdateInfoPtr& update,
                        const FormStoragePtr&) override {
    wizards.push_back(update);
  }
  void CloseMainWindow() override { ++closeRequests; }
  bool OpenWithDesktop(const std::string& target) override {
    opened.push_back(target);
    return true;
  }

  std::vector<std::string> errors, infos, opened;
  std::vector<IISDocUpdateInfoPtr> wizards;
  int closeRequests = 0;
};

}  // namespace velnor::test
