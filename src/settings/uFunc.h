// Small functions shared across the program: language table, test switches, temporary
// files, text splitting and replacing, font texts, process start, pattern matching.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "settings/uDateTime.h"

namespace velnor {

// Folder of the running executable (no trailing separator).
std::string ProgramDir();

// Fills each "%s" (and "%d") of the format with the next argument, in order; "%%" gives "%".
// Arguments are inserted as they are: their own percent signs have no meaning.
std::string FormatText(const std::string& format, std::initializer_list<std::string> args);

// Shows a text in the program's standard message box. The UI installs the handler; without
// one the text goes to standard error.
using MessageBoxHandler = std::function<void(const std::string&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
void ShowMessageBox(const std::string& text);

class CFXLang {
 public:
  // The language table, in order: "cs", "en", "sk".
  static const std::vector<std::string>& Languages();
  // Installation language from "def_lang" (see DefLangPath); an unsupported, short or missing
  // file becomes "cs", is rewritten and the trilingual message is shown.
  static std::string DefaultLanguage();
  static std::string NormalizeLanguage(const std::string& code);
  static bool IsSupportedLanguage(const std::string& code);
  // $VELNOR_DEF_LANG when set; else "def_lang" beside the program, else in the templates folder.
  static std::string DefLangPath();
  // The trilingual text shown when "def_lang" holds no supported code.
  static std::string UnsupportedLanguageMessage();
};

class CFXTestMode {
 public:
  // Switch codes of the TestMode setting.
  static constexpr const char* LocalUpdateList = "21";
  static constexpr const char* TestLevelUpdates = "22";
  static constexpr const char* IgnoreRuleFailures = "23";
  static constexpr const char* NewestSchema = "904";
  static constexpr const char* AnySwitch = "-1";

  static bool HasSwitch(const std::string& testMode, const std::string& switchCode);
  static std::string ValidationVersion() { return "5.3"; }
  // "/isdoc/distrib/updatemsi.xml" on the program's filesystem; $VELNOR_LOCAL_UPDATE_LIST
  // overrides it.
  static std::string LocalUpdateListPath();
  // Throws EVelnor when the local list cannot be read.
  static std::string ReadLocalUpdateList();
  static std::string CopyLocalUpdateList(const std::string& target);
};

class CFXFileUtils {
 public:
  static bool FileExists(const std::string& name);
  static bool DeleteIfExists(const std::string& name);
  // Creates a new unique empty file "~IS…" in the system temporary folder ($TMPDIR or /tmp)
  // atomically and returns its name; with an extension (".xml" or "xml") the file is created
  // with that extension, so the returned name is always a file made by us. Throws EVelnor
  // when no file can be created.
  static std::string NewTempFileName(const std::string& extension = "",
                                     std::vector<std::string>* list = nullptr);
  static std::string TempDir();
};

// Flags of ReplaceText.
enum ReplaceFlags : int { rfWholeWord = 1, rfCaseSensitive = 2, rfReplaceAll = 4 };
std::string ReplaceText(const std::string& text, const std::string& pattern,
                        const std::string& replacement, int flags);
void SplitText(const std::string& text, char separator, std::vector<std::string>& lines,
               bool clearFirst);

struct TFontInfo {
  std::string name = "Courier New";
  int size = 10;
  bool bold = false;
  bool italic = false;
  int color = 0;
};
std::string FontToText(const TFontInfo& font);
std::string FontToParams(const TFontInfo& font);
// Throws EConvertError for a non-numeric size or colour.
void ParamsToFont(TFontInfo& font, const std::string& params);
void DefaultFont(TFontInfo& font);

// Splits the command line into arguments (quotes group, no shell) and starts the program.
// Returns whether it started; with wait, waits for it to end.
bool RunProgram(const std::string& commandLine, bool hidden, bool wait);
// Starts the program args[0] (searched in PATH when it holds no "/") with the arguments as they are.
bool RunProgramArgs(std::vector<std::string> args, bool wait);
// Splits a command line into arguments the way RunProgram does.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// First match of the pattern in the text; groups[0] is the whole match, groups that did not
// take part are empty. Throws std::invalid_argument for a pattern that does not compile.
bool RegexMatch(const std::string& pattern, const std::string& text,
                std::vector<std::string>& groups, bool caseless = false);
// UTC file time (100 ns since 1601-01-01) to local calendar time.
DateParts FileTimeToLocal(std::uint64_t fileTime);

}  // namespace velnor
