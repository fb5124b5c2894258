/*
 * Keeps the findings of a validation as heap-allocated messages, tracks the highest kind added,
 * and renders each message as a Bug record of XML. A message's text becomes one Text element per
 * line. Records reach the log file through AppendToLog, which reads the existing log, puts the new
 * record in front with MergeLog and writes it back, after LogFileName has made sure the file and
 * its folder exist. The logCount_ counter lets only one record be appended between calls of Clear,
 * and logFailureReported_ limits the failure report to the first failed write.
 */
#include "core/uErrors.h"

#include <cstdio>
#include <filesystem>

#include "core/uExceptions.h"
#include "core/uFileBytes.h"
#include "core/uXMLUtils.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"
#include "settings/uUserFiles.h"

namespace velnor {

namespace fs = std::filesystem;

namespace {

// Element values go into the log as text. The message text has its angle brackets replaced
// already; "&" (and brackets in paths or versions) would still make the log unreadable XML.
std::string XmlText(const std::string& value) {
  // Quotes are left as they are, since these values go only into element content, never into
  // attributes.
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Each element ends in CRLF, like the header and footer lines, so a record has one element per
// line.
void AppendElement(std::string& out, const char* name, const std::string& value) {
  out += '<';
  out += name;
  out += '>';
  out += XmlText(value);
  out += "</";
  out += name;
  out += ">\r\n";
}

// Lines as a text list sees them: CR, LF and CRLF all end a line; a final line break does
// not start another line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // A CR followed by LF is skipped as one break, and a lone CR or LF counts as one. "a\r\nb\n"
    // gives a and b, "a\r\r" gives a and an empty line, and empty text gives no lines at all.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::string FormatLogDate(TDateTime value) {
  const DateParts p = DecodeDateTime(value);
  char buf[64];
  // Day, month and time fields carry no leading zeros; only the year is padded to four digits.
  snprintf(buf, sizeof buf, "%d.%d.%04d %d:%d:%d", p.day, p.month, p.year, p.hour, p.minute,
           p.second);
  return buf;
}

}  // namespace

TISDocValidMessage::TISDocValidMessage(int kind, const std::string& text,
                                       const std::string& document,
                                       const std::string& documentVersion)
    : Date(NowLocal()),
      Document(document),
      Kind(kind),
      ProgramVersion(kProgramVersion),
      SupportedVersions(SupportedVersionsText()),
      DocumentVersion(documentVersion),
      Text(text) {
  // Only the message text is changed here. The document name and versions are escaped later by
  // XmlText instead.
  for (char& c : Text) {
    if (c == '<')
      c = '{';
    else if (c == '>')
      c = '}';
  }
}

TISDocValidMessages::TISDocValidMessages(IVelnorContextPtr context)
    : context_(std::move(context)) {}

std::string TISDocValidMessages::LogHeader() {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n") + "<Velnor version=\"" +
         kProgramVersion + "\" supportedversion=\"" + SupportedVersionsText() + "\">\r\n";
}

std::string TISDocValidMessages::GetText(int index) {
  return index >= 0 && index < Count() ? items_[index]->Text : std::string();
}

int TISDocValidMessages::GetKind(int index) {
  return index >= 0 && index < Count() ? items_[index]->Kind : -1;
}

int TISDocValidMessages::Add(int kind, const std::string& text, const std::string& document,
                             const std::string& documentVersion) {
  items_.push_back(std::make_unique<TISDocValidMessage>(kind, text, document, documentVersion));
  // Warnings go through AddWarning, which stores kind 0 and leaves maxKind_ untouched.
  if (kind > maxKind_) maxKind_ = kind;
  return Count() - 1;
}

int TISDocValidMessages::AddWarning(const std::string& text, const std::string& document,
                                    const std::string& documentVersion) {
  items_.push_back(std::make_unique<TISDocValidMessage>(0, text, document, documentVersion));
  items_.back()->Warning = true;
  return Count() - 1;
}

bool TISDocValidMessages::IsWarning(int index) {
  return index >= 0 && index < Count() && items_[index]->Warning;
}

void TISDocValidMessages::Clear() {
  items_.clear();
  // Resetting logCount_ lets the list write one record to the log again.
  maxKind_ = 0;
  logCount_ = 0;
}

void TISDocValidMessages::ShowErrorPreview(bool abort) {
  if (context_) context_->ShowErrorPreview();
  if (abort) throw EAbort();
}

void TISDocValidMessages::ShowErrorPreviewIn(bool abort, void* parent) {
  if (context_) context_->ShowErrorPreviewIn(parent);
  if (abort) throw EAbort();
}

std::string TISDocValidMessages::RecordXML(const TISDocValidMessage& message) {
  std::string record = "<Bug>\r\n";
  AppendElement(record, "Date", FormatLogDate(message.Date));
  AppendElement(record, "ISDOCVersion", message.ProgramVersion);
  AppendElement(record, "SupportedVersion", message.SupportedVersions);
  AppendElement(record, "Document", message.Document);
  AppendElement(record, "DocumentVersion", message.DocumentVersion);
  record += "<Messages>\r\n";
  for (const std::string& line : SplitLines(message.Text)) AppendElement(record, "Text", line);
  record += "</Messages>\r\n</Bug>\r\n";
  return record;
}

void TISDocValidMessages::GetRecordXML(int index, bool log, std::string& record) {
  record.clear();
  if (index < 0 || index >= Count()) return;
  record = RecordXML(*items_[index]);
  // Only the first logged request after Clear appends to the file. Later ones still return the
  // record but do not write it, so GetLogXML writes just the first record.
  if (log && logCount_ == 0) {
    AppendToLog(record);
    ++logCount_;
  }
}

std::string TISDocValidMessages::GetLogXML() {
  std::string xml = LogHeader();
  std::string record;
  for (int i = 0; i < Count(); ++i) {
    GetRecordXML(i, true, record);
    xml += record;
  }
  return xml + kLogFooter;
}

std::string TISDocValidMessages::GetLastLogXML() {
  std::string xml = LogHeader();
  if (Count() > 0 && items_.back()->Warning) {
    // A list that ends in warnings belongs to a document that passed: all of them are shown
    // and none is logged.
    for (const auto& item : items_)
      if (item->Warning) xml += RecordXML(*item);
  } else if (Count() > 0) {
    // Otherwise only the last finding is shown. It goes through GetRecordXML, so it is logged if
    // nothing has been logged since Clear.
    std::string record;
    GetRecordXML(Count() - 1, true, record);
    xml += record;
  }
  return xml + kLogFooter;
}

std::string TISDocValidMessages::GetLastText() {
  return items_.empty() ? std::string() : items_.back()->Text;
}

std::string TISDocValidMessages::GetLogStylesheet() {
  return PathJoin(TemplatesDir(), "buglog_" + CurrentLanguage() + ".xsl");
}

std::string TISDocValidMessages::LogFileName() {
  // Without a context or storage, the default name is used.
  FormStoragePtr storage = context_ ? context_->GetFormStorage() : nullptr;
  std::string name = storage ? storage->ReadString("AllowWriteErrorLogFileName", "") : "";
  if (name.empty()) name = kDefaultLogName;
  // An absolute setting is used as it stands. A relative one, the default included, is joined to
  // the user's state folder.
  if (fs::path(name).is_relative()) {
    const std::string folder = UserStateFolder();
    if (folder.empty())
      throw EVelnor(Translate("Složka uživatele není známa (HOME není nastaven)."));
    name = PathJoin(folder, name);
  }
  const fs::path parent = fs::path(name).parent_path();
  std::error_code error;
  if (!MakeUserFolder(parent.string(), &error))
    throw fs::filesystem_error("cannot create the folder", parent, error);
  // A new file gets only the header and footer, so MergeLog finds no <Bug> in it and keeps
  // nothing.
  if (!fs::exists(name)) WriteFileBytes(name, LogHeader() + kLogFooter);
  return name;
}

std::string TISDocValidMessages::MergeLog(const std::string& oldLog, const std::string& record) {
  std::string kept;
  // Everything before the first <Bug> (the old header) and everything from </Velnor> on is
  // dropped. A log with no record keeps nothing.
  const size_t first = oldLog.find("<Bug>");
  if (first != std::string::npos) {
    kept = oldLog.substr(first);
    const size_t end = kept.find("</Velnor>");
    if (end != std::string::npos) kept.erase(end);
  }
  if (kept.size() > kMaxLogSize) {
    // Newest records come first: keep the complete records that start the first
    // kMaxLogSize + 1 bytes, with the line break that ends the last of them.
    const size_t last = kept.rfind("</Bug>", kMaxLogSize + 1 - 6);
    // The rfind above starts its search at kMaxLogSize - 5 = 1048570, so the six bytes of the
    // found </Bug> end within the first 1048576 bytes. Cut stays 0 when no record closes that
    // early, and then all old records are dropped.
    size_t cut = 0;
    if (last != std::string::npos) {
      cut = last + 6;
      if (kept.compare(cut, 2, "\r\n") == 0) cut += 2;
    }
    kept.erase(cut);
  }
  // The cap covers only the kept old records. The new record and the header come on top, so the
  // file can exceed kMaxLogSize by their length.
  return LogHeader() + record + kept + kLogFooter;
}

void TISDocValidMessages::AppendToLog(const std::string& record) {
  if (!context_) return;
  FormStoragePtr storage = context_->GetFormStorage();
  // A missing storage counts as allowed, matching the default of true.
  if (storage && !storage->ReadBoolean("AllowWriteErrorLog", true)) return;
  // The log is a side record: a log that cannot be written never hides the document and its
  // findings. The user is told once, with the path; later failures are silent.
  try {
    const std::string path = LogFileName();
    // On each append the whole log is read, merged and replaced.
    ReplaceFileBytes(path, MergeLog(ReadFileBytes(path), record));
  } catch (const std::exception& error) {
    if (logFailureReported_) return;
    logFailureReported_ = true;
    std::string details;
    const std::string cause = UserErrorText(error, &details);
    ReportProblem(Translate("Záznam do protokolu chyb se nepodařilo uložit.") + "\n" + cause,
                  details);
  }
}

}  // namespace velnor
