// The output forms of velnor-check: text, a JSON array, JSON lines, CSV and JUnit XML.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "check/uDocumentCheck.h"

namespace velnor {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);
// A JSON string literal; invalid UTF-8 becomes U+FFFD so the output always parses.
std::string JsonString(const std::string& text);

std::string ReportJson(const std::vector<DocumentCheckResult>& results);
// One object of the JSON array, for reports written as the batch goes.
std::string ReportJsonEntry(const DocumentCheckResult& result);
// Translated with the current language.
std::string ReportText(const DocumentCheckResult& result, bool requireSignature);
// The first reason the document fails, translated; "" when it passes.
std::string FirstFinding(const DocumentCheckResult& result, bool requireSignature);
// One CSV record (with its line end) and the header naming its columns.
std::string ReportCsvRow(const DocumentCheckResult& result, bool requireSignature);
std::string ReportCsvHeader();
// One <testcase> of a JUnit report.
std::string ReportJunitCase(const DocumentCheckResult& result, bool requireSignature);

enum class ReportFormat { Text, Json, Jsonl, Csv, Junit };
// "text", "json", "jsonl", "csv" or "junit"; false for any other name.
bool ParseReportFormat(const std::string& name, ReportFormat& format);

// One document's part of a report, rendered by whichever thread checked it.
struct ReportEntry {
  std::string text;
  bool findings = false;
  bool unreadable = false;
};

// A report written entry by entry in input order; nothing of an entry is kept after Write,
// so memory stays flat however long the batch. A JUnit report needs its counts in its first
// element: its cases wait in a temporary file until Finish.
class TReportWriter {
 public:
  TReportWriter(ReportFormat format, bool requireSignature, std::ostream& out);
  ~TReportWriter();
  TReportWriter(const TReportWriter&) = delete;
  TReportWriter& operator=(const TReportWriter&) = delete;

  // Safe to call from several threads at once.
  ReportEntry Render(const DocumentCheckResult& result) const;
  void Write(const ReportEntry& entry);
  void Finish();

 private:
  ReportFormat format_;
  bool requireSignature_;
  std::ostream& out_;
  size_t entries_ = 0;
  size_t failures_ = 0;
  size_t errors_ = 0;
  std::FILE* junitCases_ = nullptr;
};

}  // namespace velnor
