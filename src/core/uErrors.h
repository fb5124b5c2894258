// Findings about documents and the XML error log they are appended to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/iISDoc.h"
#include "settings/iVelnor.h"
#include "settings/uDateTime.h"

namespace velnor {

// One finding. Text has "<" and ">" replaced by "{" and "}" so that it can sit in the log.
class TISDocValidMessage {
 public:
  TISDocValidMessage(int kind, const std::string& text, const std::string& document,
                     const std::string& documentVersion);

  TDateTime Date = 0;
  std::string Document;
  int Kind = 0;
  std::string ProgramVersion;
  std::string SupportedVersions;
  std::string DocumentVersion;
  std::string Text;
  bool Warning = false;
};

class TISDocValidMessages : public IISDocValidMessages {
 public:
  // Root element lines of the log and of the reports made from it.
  static std::string LogHeader();
  static constexpr const char* kLogFooter = "</Velnor>\r\n";
  static constexpr const char* kDefaultLogName = "ISDOCLog.xml";
  // Records beyond this many bytes are dropped from the end of the log (the oldest ones).
  static constexpr size_t kMaxLogSize = 1048575;

  // The main window's list has a context; lists of single supplements have none and are
  // never asked to show a preview or to write the log.
  explicit TISDocValidMessages(IVelnorContextPtr context = nullptr);

  int GetMaxKind() override { return maxKind_; }
  void SetMaxKind(int value) override { maxKind_ = value; }
  std::string GetText(int index) override;
  int GetKind(int index) override;
  std::string GetItem(int index) override { return GetText(index); }
  int Add(int kind, const std::string& text, const std::string& document,
          const std::string& documentVersion) override;
  int Count() override { return static_cast<int>(items_.size()); }
  void Clear() override;
  int KindFromByte(int value) override { return value; }
  int KindToInteger(int value) override { return value; }
  int MaxKindValue() override { return KindToInteger(maxKind_); }
  void ShowErrorPreview(bool abort) override;
  void ShowErrorPreviewIn(bool abort, void* parent) override;
  void GetHTML(std::string& text) override { text.clear(); }
  std::string GetLogXML() override;
  void GetRecordXML(int index, bool log, std::string& record) override;
  std::string GetLastLogXML() override;
  void GetExtraText(std::string& text) override { text.clear(); }
  void AppendToLog(const std::string& record) override;
  std::string GetLogStylesheet() override;
  std::string GetLastText() override;
  int AddWarning(const std::string& text, const std::string& document,
                 const std::string& documentVersion) override;
  bool IsWarning(int index) override;

  const TISDocValidMessage& Item(int index) const { return *items_.at(index); }
  // The log file per the settings ("AllowWriteErrorLogFileName"; a relative name lies in the
  // user's state folder, by default ~/.local/state/Velnor/ISDOCLog.xml), created with its folder
  // and an empty root element when it does not exist. Throws std::filesystem::filesystem_error
  // (EVelnor without a home folder) on failure.
  std::string LogFileName();

  // The record layout of one message; separate so that the log can be checked without a list.
  static std::string RecordXML(const TISDocValidMessage& message);
  // The log content that results from adding the record in front of an existing log.
  static std::string MergeLog(const std::string& oldLog, const std::string& record);

 private:
  std::vector<std::unique_ptr<TISDocValidMessage>> items_;
  int maxKind_ = 0;
  IVelnorContextPtr context_;
  int logCount_ = 0;
  bool logFailureReported_ = false;
};

}  // namespace velnor
