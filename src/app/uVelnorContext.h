// The contexts the main window hands out: thin facades over its fields and operations.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "settings/iVelnor.h"
#include "update/uUpdate.h"

namespace velnor {

class TVelnorForm;

// Connection and update settings of the main window.
struct TConnectionSettings {
  std::string UpdateURL;
  int ProxyType = 1;
  std::string ProxyHost, ProxyPort, ProxyUser, ProxyPassword;
  bool FTPPassiveMode = true;
  std::string TestMode;
};

class TVelnorContext : public IVelnorContext {
 public:
  explicit TVelnorContext(TVelnorForm* form);
  bool GetPreviewInfoPanelVisible() override;
  void SetPreviewInfoPanelVisible(bool value) override;
  bool GetPreviewDetailsVisible() override;
  void SetPreviewDetailsVisible(bool value) override;
  void SetRaiseErrors(bool value) override { raiseErrors_ = value; }
  void ShowDocumentPreview() override;
  void ShowSupplementPreview(const std::shared_ptr<IISDocSupplement>& supplement) override;
  void ExportToPath() override;
  std::string NewTempFileName(const std::string& extension) override;
  bool GetRaiseErrors() override { return raiseErrors_; }
  std::shared_ptr<IISDocValidMessages> GetMessages() override;
  std::string GetTestMode() override;
  void SetTestMode(const std::string& value) override;
  FormStoragePtr GetFormStorage() override;
  void ShowErrorPreview() override;
  void ShowErrorPreviewIn(void* parent) override;

 private:
  TVelnorForm* form_;
  bool raiseErrors_ = false;
};

// Reads and writes a set of connection settings: the main window's own, or a copy for work
// that may outlive the window (a notification still under way at exit).
class TISDocUpdateContext : public IISDocUpdateContext {
 public:
  // The window's settings (the context must not outlive the window).
  explicit TISDocUpdateContext(TConnectionSettings* settings);
  // A copy of its own.
  static std::shared_ptr<TISDocUpdateContext> Snapshot(const TConnectionSettings& settings);

  std::string GetVersion() override { return kProgramVersion; }
  std::string GetUpdateURL() override { return s_->UpdateURL; }
  int GetProxyType() override { return s_->ProxyType; }
  std::string GetProxyHost() override { return s_->ProxyHost; }
  std::string GetProxyPort() override { return s_->ProxyPort; }
  std::string GetProxyUser() override { return s_->ProxyUser; }
  std::string GetProxyPassword() override { return s_->ProxyPassword; }
  bool GetFTPPassiveMode() override { return s_->FTPPassiveMode; }
  std::string GetTestMode() override { return s_->TestMode; }
  void SetUpdateURL(const std::string& value) override { s_->UpdateURL = value; }
  void SetProxyType(int value) override { s_->ProxyType = value; }
  void SetProxyHost(const std::string& value) override { s_->ProxyHost = value; }
  void SetProxyPort(const std::string& value) override { s_->ProxyPort = value; }
  void SetProxyUser(const std::string& value) override { s_->ProxyUser = value; }
  void SetProxyPassword(const std::string& value) override { s_->ProxyPassword = value; }
  void SetFTPPassiveMode(bool value) override { s_->FTPPassiveMode = value; }
  void SetTestMode(const std::string& value) override { s_->TestMode = value; }

 private:
  TISDocUpdateContext() = default;
  TConnectionSettings* s_ = nullptr;
  std::unique_ptr<TConnectionSettings> own_;
};

// Runs work on the user-interface thread, queued or waited for.
class TQtMainThreadDispatcher : public IMainThreadDispatcher {
 public:
  void Post(std::function<void()> task) override;
  void Invoke(std::function<void()> task) override;
};

}  // namespace velnor
