// The update list published on the update server: loading and checking the downloaded text,
// choosing the offered entry, and the change history built from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/uExceptions.h"
#include "core/uXMLUtils.h"
#include "settings/iVelnor.h"
#include "update/uUpdateTrust.h"

namespace velnor {

// Any failure of the update machinery; the message is already translated.
class EISDocUpdate : public EVelnor {
 public:
  explicit EISDocUpdate(const std::string& message) : EVelnor(message) {}
};

// Paths of the update server, appended to its base address.
inline constexpr const char* kUpdateListPath = "/velnor/updatemsi.xml";
inline constexpr const char* kUpgradeNotificationPath =
    "/velnor/index.php?id=update&version=2.0.31";
inline constexpr const char* kInstallNotificationPath =
    "/velnor/index.php?id=install&version=2.0.31";
inline constexpr const char* kOpenDocumentNotificationPath =
    "/velnor/index.php?id=update&version=0F.0F.0F";

// Setting that lets a site point the program at its own update server.
inline constexpr const char* kUpdateBaseURLSetting = "UpdateBaseURL";
inline constexpr const char* kDefaultUpdateBaseURL = "https://update.velnor.cz/";

// Where the base address comes from when the setting is absent (test runs keep it local).
inline constexpr const char* kUpdateBaseURLVariable = "VELNOR_UPDATE_BASE_URL";

// The configured base address (trimmed): the setting, else the environment variable, else
// the built-in one.
std::string UpdateBaseURL(FormStorage* storage);
// The base address and a path joined with exactly one "/".
std::string UpdateServerURL(const std::string& baseURL, const std::string& pathAndQuery);

// One entry of the update list.
class IISDocUpdateInfo {
 public:
  virtual ~IISDocUpdateInfo() = default;
  virtual std::string GetVersion() = 0;
  virtual std::string GetDescription() = 0;
  virtual std::int64_t GetSize() = 0;
  virtual std::string GetSHA1() = 0;
  virtual int GetSourceCount() = 0;
  virtual std::string GetURL() = 0;
  virtual std::string GetTestLevel() = 0;
  // The SHA-256 digest of the chosen source in Base64 (empty when the list gives none); when
  // present it decides over the SHA-1 digest.
  virtual std::string GetSHA256() = 0;
  // How far the list that offered this entry can be believed.
  virtual TUpdateListTrust GetListTrust() = 0;
};
using IISDocUpdateInfoPtr = std::shared_ptr<IISDocUpdateInfo>;

class TISDocUpdateInfo : public TXMLNodeObject, public IISDocUpdateInfo {
 public:
  // installLanguage picks the source: the first one in that language, else the first one.
  TISDocUpdateInfo(DOMNode update, std::string installLanguage,
                   TUpdateListTrust trust = TUpdateListTrust::None);
  std::string GetVersion() override;
  std::string GetDescription() override;
  std::int64_t GetSize() override;
  std::string GetSHA1() override;
  int GetSourceCount() override;
  std::string GetURL() override;
  std::string GetTestLevel() override;
  std::string GetSHA256() override;
  TUpdateListTrust GetListTrust() override { return trust_; }
  const std::string& InstallLanguage() const { return installLanguage_; }

 private:
  DOMNode Source();
  std::string SourceAttribute(const char* name);
  std::string installLanguage_;
  TUpdateListTrust trust_;
};

class TISDocCustomUpdateList {
 public:
  explicit TISDocCustomUpdateList(IISDocUpdateContextPtr context);
  virtual ~TISDocCustomUpdateList() = default;

  // Checks and loads the file when it exists; deleteAfter removes it whatever the outcome.
  void LoadFromFile(const std::string& fileName, bool deleteAfter);
  // With report, a missing or foreign file raises EISDocUpdate instead of returning false.
  bool IsValidFile(const std::string& fileName, bool report);
  // Replaces lines with the change history of every listed version.
  void FillHistory(std::vector<std::string>& lines);

  // The language the program was installed in; taken from the installation data unless set.
  void SetInstallationLanguage(const std::string& language) { installLanguage_ = language; }
  std::string InstallationLanguage();
  bool Loaded() const { return doc_ && doc_->hasTree(); }
  // The publisher signature of the loaded file.
  TListSignature Signature() const { return signature_; }

 protected:
  DOMNodeList Updates();
  IISDocUpdateContextPtr context_;
  DOMDocument doc_;

 private:
  std::string installLanguage_;
  TListSignature signature_ = TListSignature::Absent;
};

class TISDocUpdateList : public TISDocCustomUpdateList {
 public:
  TISDocUpdateList(IISDocUpdateContextPtr context, const std::string& text,
                   const std::string& installLanguage = "");
  // Whether the text came over https (certificate verified, no redirect followed).
  void SetFetchedOverTls(bool overTls) { overTls_ = overTls; }
  // A valid signature counts first; a list over a verified channel next; else nothing.
  TUpdateListTrust Trust() const;
  // The offered entry, or null for a list without entries.
  IISDocUpdateInfoPtr GetUpdate();

 private:
  bool overTls_ = false;
};

}  // namespace velnor
