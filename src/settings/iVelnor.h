// The two application contexts and the settings store through which documents, frames,
// dialogs and the update machinery reach application-wide state.
#pragma once

#include <memory>
#include <string>

#include "settings/uDateTime.h"

namespace velnor {

class IISDocValidMessages;
class IISDocSupplement;

// Per-user key-value settings store ("Software\Velnor\"). Reads return the default when the
// value does not exist.
class FormStorage {
 public:
  virtual ~FormStorage() = default;
  virtual std::string ReadString(const std::string& name, const std::string& def) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  // Stored as "TRUE"/"FALSE"; "TRUE", "YES", "Y", "FALSE", "NO", "N" read in any case.
  virtual bool ReadBoolean(const std::string& name, bool def);
  virtual void WriteBoolean(const std::string& name, bool value);
  virtual int ReadInteger(const std::string& name, int def);
  virtual void WriteInteger(const std::string& name, int value);
  virtual double ReadFloat(const std::string& name, double def);
  virtual void WriteFloat(const std::string& name, double value);
  virtual TDateTime ReadDateTime(const std::string& name, TDateTime def);
  virtual void WriteDateTime(const std::string& name, TDateTime value);
  virtual bool ValueExists(const std::string& name) = 0;
};
using FormStoragePtr = std::shared_ptr<FormStorage>;

// The general application context handed to every holder by the main window.
class IVelnorContext {
 public:
  virtual ~IVelnorContext() = default;
  virtual bool GetPreviewInfoPanelVisible() = 0;
  virtual void SetPreviewInfoPanelVisible(bool value) = 0;
  virtual bool GetPreviewDetailsVisible() = 0;
  virtual void SetPreviewDetailsVisible(bool value) = 0;
  virtual void SetRaiseErrors(bool value) = 0;
  virtual void ShowDocumentPreview() = 0;
  virtual void ShowSupplementPreview(const std::shared_ptr<IISDocSupplement>& supplement) = 0;
  virtual void ExportToPath() = 0;
  // A new unique temporary file name (prefix "~IS"), recorded for deletion at exit.
  virtual std::string NewTempFileName(const std::string& extension) = 0;
  virtual bool GetRaiseErrors() = 0;
  virtual std::shared_ptr<IISDocValidMessages> GetMessages() = 0;
  virtual std::string GetTestMode() = 0;
  virtual void SetTestMode(const std::string& value) = 0;
  virtual FormStoragePtr GetFormStorage() = 0;
  virtual void ShowErrorPreview() = 0;
  // parent is a UI container; null does nothing.
  virtual void ShowErrorPreviewIn(void* parent) = 0;
};
using IVelnorContextPtr = std::shared_ptr<IVelnorContext>;

// Update and connection settings for the update machinery and the settings dialog.
class IISDocUpdateContext {
 public:
  virtual ~IISDocUpdateContext() = default;
  virtual std::string GetVersion() = 0;
  virtual std::string GetUpdateURL() = 0;
  virtual int GetProxyType() = 0;
  virtual std::string GetProxyHost() = 0;
  virtual std::string GetProxyPort() = 0;
  virtual std::string GetProxyUser() = 0;
  virtual std::string GetProxyPassword() = 0;
  virtual bool GetFTPPassiveMode() = 0;
  virtual std::string GetTestMode() = 0;
  virtual void SetUpdateURL(const std::string& value) = 0;
  virtual void SetProxyType(int value) = 0;
  virtual void SetProxyHost(const std::string& value) = 0;
  virtual void SetProxyPort(const std::string& value) = 0;
  virtual void SetProxyUser(const std::string& value) = 0;
  virtual void SetProxyPassword(const std::string& value) = 0;
  virtual void SetFTPPassiveMode(bool value) = 0;
  virtual void SetTestMode(const std::string& value) = 0;
};
using IISDocUpdateContextPtr = std::shared_ptr<IISDocUpdateContext>;

// The program version, fixed for this build.
inline constexpr const char* kProgramVersion = "2.0.31";

}  // namespace velnor
