/*
 * Builds and runs the export command for the open document and supports the settings dialog's
 * program chooser. ExportCommandArguments splits the stored command with SplitCommandLine before
 * substituting the document's absolute path for the placeholder. RunExportCommand hands that
 * argument list to RunProgramArgs without a shell. SplitExportCommand and CommandForChosenProgram
 * parse and rebuild the same command text with matching quoting rules, and the remaining functions
 * copy the document into an export folder.
 */
#include "settings/uExportCommand.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlaceholder = "%FILENAME%";

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // Example: "  ab \n" gives first 2 and last 3, so substr(2, 2) is "ab"; an all-blank text gives
  // "".
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// If the path cannot be made absolute it is only normalized lexically, e.g. "a/./b/../c" becomes
// "a/c".
std::string Normalized(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

// Quotes a path so that SplitCommandLine gives it back as one argument.
std::string QuotedArgument(const std::string& text) {
  if (text.find_first_of(" \t\r\n\"'") == std::string::npos) return text;
  // A text containing a double quote is wrapped in single quotes, any other in double quotes.
  // Example: /opt/my app/x becomes "/opt/my app/x".
  const char quote = text.find('"') == std::string::npos ? '"' : '\'';
  return quote + text + quote;
}

}  // namespace

std::string DefaultExportParameters() { return "insert -f \"%FILENAME%\" -c ISDP"; }

std::string DefaultExportProgram() { return "Arkivo.exe"; }

std::string DefaultExportCommand() {
  return Translate("{Zadejte cestu k systému Morvik}") + "/" + DefaultExportProgram() + " " +
         DefaultExportParameters();
}

std::vector<std::string> ExportCommandArguments(const std::string& command, const std::string& fileName) {
  const std::string path = Normalized(fileName);
  std::vector<std::string> args = SplitCommandLine(command);
  // ReplaceText gets neither rfCaseSensitive nor rfWholeWord, so every occurrence in any letter
  // case is replaced, even inside a longer word.
  for (std::string& arg : args) arg = ReplaceText(arg, kPlaceholder, path, rfReplaceAll);
  return args;
}

TExportCommandResult RunExportCommand(const std::string& command, const std::string& fileName) {
  std::vector<std::string> args = ExportCommandArguments(command, fileName);
  // A blank or all-whitespace command splits into no arguments.
  if (args.empty()) return TExportCommandResult::Empty;
  // Started only means the process was spawned; its exit status is never examined.
  return RunProgramArgs(std::move(args), false) ? TExportCommandResult::Started : TExportCommandResult::Failed;
}

std::string ExportCommandFailedMessage(const std::string& command) {
  return Translate("Export dokumentu nebylo možno provést.") + "\n\n" +
         Translate("Pravděpodobně není správně zadán příkaz pro export který lze nadefinovat na "
                   "formuláři Nastavení, volbou Export v poli Příkaz pro export.") +
         "\n\n" + Translate("Aktuální hodnota příkazu pro export:") + "\n" + command;
}

TExportCommandParts SplitExportCommand(const std::string& command) {
  TExportCommandParts parts;
  std::string rest = Trim(command);
  if (rest.empty()) return parts;
  // A placeholder for the client's folder ("{…}/") names no real folder.
  if (rest.front() == '{') {
    size_t close = rest.find('}');
    size_t slash = close == std::string::npos ? std::string::npos : rest.find('/', close);
    if (slash != std::string::npos) rest = rest.substr(slash + 1);
  }
  // The first argument by the quoting rules of SplitCommandLine.
  size_t pos = 0;
  char quote = 0;
  // Quotes toggle as in SplitCommandLine, so "my prog" (quoted) -f x gives Program my prog and
  // Parameters -f x. An unclosed quote runs to the end and leaves Parameters empty.
  for (; pos < rest.size(); ++pos) {
    char c = rest[pos];
    if (quote) {
      if (c == quote) quote = 0;
      else parts.Program += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      break;
    } else {
      parts.Program += c;
    }
  }
  parts.Parameters = Trim(rest.substr(pos));
  return parts;
}

std::string CommandForChosenProgram(const std::string& previousCommand, const std::string& chosenFile) {
  const std::string file = Trim(chosenFile);
  std::string command = QuotedArgument(file);
  // File names are compared in ASCII lower case, so APP.EXE and app.exe match. Default parameters
  // are appended only when the previous command had none; otherwise the quoted file alone is
  // returned.
  if (AsciiLower(fs::path(file).filename().string()) == AsciiLower(DefaultExportProgram()) &&
      SplitExportCommand(previousCommand).Parameters.empty()) {
    command.append(" ").append(DefaultExportParameters());
  }
  return command;
}

std::string ExportTarget(const std::string& exportDir, const std::string& fileName) {
  // Only the file-name part of fileName is kept: folder "/out" and "/docs/a.xml" give
  // "/out/a.xml".
  return (fs::path(exportDir) / fs::path(fileName).filename()).string();
}

bool ExportsOntoItself(const std::string& target, const std::string& fileName) {
  // The case-insensitive comparison catches paths differing only in letter case; fs::equivalent
  // catches links and other names for the same file, and an error from it counts as different.
  if (AsciiLower(Normalized(target)) == AsciiLower(Normalized(fileName))) return true;
  std::error_code ec;
  return fs::equivalent(target, fileName, ec);
}

void CopyToExportTarget(const std::string& fileName, const std::string& target) {
  std::error_code ec;
  fs::copy_file(fileName, target, fs::copy_options::overwrite_existing, ec);
  if (ec) throw EVelnor(ec.message() + ": " + target);
}

}  // namespace velnor
