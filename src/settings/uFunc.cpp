/*
 * Collects general helpers: UTF-8-aware case folding and word-bounded replacement, splitting, font
 * texts, a quote-aware command-line splitter with spawning through posix_spawnp, PCRE2 matching,
 * file-time conversion, temporary files and the installation language file. The only mutable
 * shared state is the message-box handler, kept in a function-local static guarded by a mutex.
 * RunProgram feeds SplitCommandLine's output to RunProgramArgs, so callers that split a command
 * themselves get the same quoting. Language and test-mode paths come from environment variables
 * first, then from folders relative to ProgramDir.
 */
#include "settings/uFunc.h"

// Must be defined before including pcre2.h to select the 8-bit API used with std::string below.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/uExceptions.h"
#include "settings/uTranslate.h"

extern char** environ;

namespace velnor {

namespace {

bool DirExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadWholeFile(const std::string& name, bool& ok) {
  std::ifstream in(name, std::ios::binary);
  // ok only reports whether the file opened; an empty file gives ok true and "".
  ok = static_cast<bool>(in);
  if (!ok) return {};
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& name, const std::string& content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  // The stream state after close covers both the writing and the final flush.
  return static_cast<bool>(out);
}

// Mutex and handler are function-local statics, so they are built on first use regardless of
// static initialization order.
std::mutex& MessageBoxMutex() {
  static std::mutex m;
  return m;
}

MessageBoxHandler& MessageBoxSlot() {
  static MessageBoxHandler handler;
  return handler;
}

// Templates folder as the XML layer finds it; repeated here so the settings library does not
// depend on the XML one.
std::string TemplatesFolder() {
  if (const char* env = std::getenv("VELNOR_TEMPLATES_DIR"); env && *env) return env;
  std::string beside = ProgramDir() + "/templates";
  if (DirExists(beside)) return beside;
  return ProgramDir() + "/../share/velnor/templates";
}

// from_chars rejects a leading '+', so it is skipped first. Empty text, "+", trailing characters
// and values outside int all fail. Example: "+42" gives 42, "42x" fails.
bool ParseInt(const std::string& text, int& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last && first != last;
}

int ParseIntOrThrow(const std::string& text) {
  int value = 0;
  if (!ParseInt(text, value))
    throw EConvertError(FormatText(Translate("\"%s\" není platné celé číslo"), {text}));
  return value;
}

// Upper-case form of Latin letters (ASCII, Latin-1 and Latin Extended-A, which hold every
// Czech and Slovak letter). Each mapped letter keeps its UTF-8 length, so byte positions in
// the folded text are positions in the original.
std::string FoldUpper(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
      continue;
    }
    // Only two-byte sequences (lead 110xxxxx, continuation 10xxxxxx) are examined; longer
    // sequences and stray bytes are stepped over one byte at a time unchanged.
    if ((c & 0xE0) != 0xC0 || i + 1 >= out.size()) continue;
    unsigned char c2 = static_cast<unsigned char>(out[i + 1]);
    if ((c2 & 0xC0) != 0x80) continue;
    unsigned cp = ((c & 0x1Fu) << 6) | (c2 & 0x3Fu);
    unsigned up = cp;
    // Latin-1 small letters sit 0x20 above their capitals, except 0xF7. Example: "á" 0xE1 becomes
    // 0xC1.
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) {
      up = cp - 0x20;
    } else if (cp == 0xFF) {
      // The capital of 0xFF lies in Latin Extended-A; both fit in two bytes, so the length is
      // kept.
      up = 0x178;
    } else if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) {
      // In these ranges capitals are even and small letters odd: "č" 0x10D becomes 0x10C.
      up = cp & ~1u;
    } else if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
      // Here capitals are odd and small letters even: "ž" 0x17E becomes 0x17D, "ľ" 0x13E becomes
      // 0x13D.
      up = (cp % 2 == 0) ? cp - 1 : cp;
    }
    // Every up value stays below 0x800, so it is rewritten as two bytes in place; unmapped code
    // points are written back unchanged.
    out[i] = static_cast<char>(0xC0 | (up >> 6));
    out[i + 1] = static_cast<char>(0x80 | (up & 0x3F));
    ++i;
  }
  return out;
}

// The 31 word delimiters; the section sign is the one outside ASCII.
constexpr const char* kAsciiDelimiters = ".,:;!?-+*/=%$~|\\'\"<>(){}[] \t\r\n";
constexpr const char* kSectionSign = "\xC2\xA7";

bool DelimiterBefore(const std::string& text, size_t pos) {
  if (pos == 0) return true;
  char c = text[pos - 1];
  // The '\0' test is needed because strchr also finds the terminating null of kAsciiDelimiters.
  if (c != '\0' && std::strchr(kAsciiDelimiters, c)) return true;
  // The section sign is two bytes, so the two bytes before pos are compared.
  return pos >= 2 && text.compare(pos - 2, 2, kSectionSign) == 0;
}

bool DelimiterAfter(const std::string& text, size_t pos) {
  // The end of the text counts as a delimiter, as the start does in DelimiterBefore.
  if (pos >= text.size()) return true;
  char c = text[pos];
  if (c != '\0' && std::strchr(kAsciiDelimiters, c)) return true;
  return text.compare(pos, 2, kSectionSign) == 0;
}

}  // namespace

std::string ProgramDir() {
  char buf[4096];
  // readlink writes no terminating null, so the length n is used. Example: "/usr/bin/velnor" gives
  // "/usr/bin", and "/velnor" gives "/". A failed readlink gives ".".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FormatText(const std::string& format, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // A '%' as the last character, or before any other letter, is copied literally.
    if (format[i] == '%' && i + 1 < format.size()) {
      char spec = format[i + 1];
      if (spec == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (spec == 's' || spec == 'd') {
        // Surplus placeholders expand to nothing and surplus arguments are ignored. Example:
        // "%s,%d%s" with "Arial", "12", ",Bold" gives "Arial,12,Bold".
        if (next != args.end()) out += *next++;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(MessageBoxMutex());
  MessageBoxSlot() = std::move(handler);
}

void ShowMessageBox(const std::string& text) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(MessageBoxMutex());
    // The handler is copied under the lock and called outside it, so a handler may call
    // SetMessageBoxHandler or ShowMessageBox itself without deadlocking, and other threads are not
    // blocked while it runs.
    handler = MessageBoxSlot();
  }
  if (handler) {
    handler(text);
  } else {
    std::cerr << text << std::endl;
  }
}

// --- CFXLang ---

const std::vector<std::string>& CFXLang::Languages() {
  static const std::vector<std::string> languages = {"cs", "en", "sk"};
  return languages;
}

bool CFXLang::IsSupportedLanguage(const std::string& code) {
  for (const auto& lang : Languages())
    if (lang == code) return true;
  return false;
}

std::string CFXLang::DefLangPath() {
  if (const char* env = std::getenv("VELNOR_DEF_LANG"); env && *env) return env;
  std::string beside = ProgramDir() + "/def_lang";
  if (CFXFileUtils::FileExists(beside)) return beside;
  std::string inTemplates = TemplatesFolder() + "/def_lang";
  if (CFXFileUtils::FileExists(inTemplates)) return inTemplates;
  // When neither file exists the path beside the program is returned, so DefaultLanguage writes
  // the file there.
  return beside;
}

std::string CFXLang::UnsupportedLanguageMessage() {
  return "Nastavený kód jazyka není podporován a proto byl nastaven na výchozí jazyk "
         "\"Čeština (cs)\".\r\n"
         "Váš preferovaný jazyk zvolte v \"Nastavení (Ctrl+S)\".\r\n"
         "\r\n"
         "Language code is not correct and that is why it is set to default language "
         "\"Czech (cs)\".\r\n"
         "You can choose your preferred language using function \"Settings (Ctrl+S)\".\r\n"
         "\r\n"
         "Nastavený kód jazyka není podporovaný a preto bol nastaven na východzí jazyk "
         "\"Čeština (cs)\".\r\n"
         "Váš preferovaný jazyk zvolte v \"Nastavenie (Ctrl+S)\".";
}

std::string CFXLang::DefaultLanguage() {
  std::string path = DefLangPath();
  bool ok = false;
  std::string content = ReadWholeFile(path, ok);
  // A missing file counts as an unsupported code, so a fresh installation still starts.
  std::string code = content.size() >= 2 ? content.substr(0, 2) : std::string();
  if (!IsSupportedLanguage(code)) {
    code = "cs";
    WriteWholeFile(path, code);
    ShowMessageBox(UnsupportedLanguageMessage());
  }
  return code;
}

std::string CFXLang::NormalizeLanguage(const std::string& code) {
  // Codes of three or more characters are cut to two, so "cs-CZ" gives "cs"; any other unsupported
  // code falls back to DefaultLanguage, which may rewrite def_lang and show the message.
  std::string candidate = code.size() >= 3 ? code.substr(0, 2) : code;
  return IsSupportedLanguage(candidate) ? candidate : DefaultLanguage();
}

// --- CFXTestMode ---

bool CFXTestMode::HasSwitch(const std::string& testMode, const std::string& switchCode) {
  if (testMode.empty()) return false;
  if (switchCode == AnySwitch) return true;
  // A plain substring search of the setting text; AnySwitch matches any non-empty setting.
  return testMode.find(switchCode) != std::string::npos;
}

std::string CFXTestMode::LocalUpdateListPath() {
  // The list sits at a fixed place on the program's own drive; here the filesystem root.
  if (const char* env = std::getenv("VELNOR_LOCAL_UPDATE_LIST"); env && *env) return env;
  return "/isdoc/distrib/updatemsi.xml";
}

std::string CFXTestMode::ReadLocalUpdateList() {
  std::string path = LocalUpdateListPath();
  bool ok = false;
  std::string content = ReadWholeFile(path, ok);
  if (!ok) throw EVelnor(FormatText(Translate("Soubor \"%s\" nelze otevřít."), {path}));
  return content;
}

std::string CFXTestMode::CopyLocalUpdateList(const std::string& target) {
  // An empty target returns the source path without copying.
  if (target.empty()) return LocalUpdateListPath();
  // Reading comes first, so an unreadable list throws before the target is deleted.
  std::string content = ReadLocalUpdateList();
  CFXFileUtils::DeleteIfExists(target);
  if (!WriteWholeFile(target, content))
    throw EVelnor(FormatText(Translate("Do souboru \"%s\" nelze zapisovat."), {target}));
  return target;
}

// --- CFXFileUtils ---

bool CFXFileUtils::FileExists(const std::string& name) {
  struct stat st {};
  // Directories do not count as files, and an empty name is never a file.
  return !name.empty() && stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CFXFileUtils::DeleteIfExists(const std::string& name) {
  // Nothing to delete counts as success; a directory is never removed.
  if (!FileExists(name)) return true;
  return std::remove(name.c_str()) == 0;
}

std::string CFXFileUtils::TempDir() {
  std::string dir = "/tmp";
  if (const char* env = std::getenv("TMPDIR"); env && *env) dir = env;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string CFXFileUtils::NewTempFileName(const std::string& extension,
                                          std::vector<std::string>* list) {
  // With an extension the file is created under its final name (mkstemps), so the name that is
  // handed out always belongs to a file we created: nobody can slip a link in under it.
  std::string suffix;
  // ".xml" and "xml" both give the suffix ".xml".
  if (!extension.empty()) suffix = extension[0] == '.' ? extension : "." + extension;
  std::string pattern = TempDir() + "/~ISXXXXXX" + suffix;
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // The six X's before the suffix are replaced and the file is created exclusively; the suffix
  // length tells mkostemps where they end. O_CLOEXEC keeps the descriptor out of spawned programs
  // even before it is closed.
  int fd = mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0)
    throw EVelnor(
        FormatText(Translate("Dočasný soubor ve složce \"%s\" nelze vytvořit."), {TempDir()}));
  close(fd);
  std::string name(buf.data());
  // The file stays on disk, empty; the name is also appended to list when one is given.
  if (list) list->push_back(name);
  return name;
}

// --- Texts ---

std::string ReplaceText(const std::string& text, const std::string& pattern,
                        const std::string& replacement, int flags) {
  if (pattern.empty()) return text;
  const bool caseSensitive = flags & rfCaseSensitive;
  // Folding keeps byte lengths, so positions found in haystack are used directly on text.
  const std::string haystack = caseSensitive ? text : FoldUpper(text);
  const std::string needle = caseSensitive ? pattern : FoldUpper(pattern);
  std::string result;
  size_t from = 0;
  for (;;) {
    size_t pos = haystack.find(needle, from);
    if (pos == std::string::npos) break;
    result.append(text, from, pos - from);
    size_t end = pos + needle.size();
    // Delimiters are checked on the original text. Example: "a cat catalog" with "CAT", "dog" and
    // rfWholeWord|rfReplaceAll gives "a dog catalog", since "catalog" fails DelimiterAfter.
    if (!(flags & rfWholeWord) || (DelimiterBefore(text, pos) && DelimiterAfter(text, end)))
      result += replacement;
    else
      result.append(text, pos, needle.size());
    // The search continues after the match, so matches never overlap and inserted replacements are
    // never searched again.
    from = end;
    if (!(flags & rfReplaceAll)) break;
  }
  result.append(text, from, std::string::npos);
  return result;
}

void SplitText(const std::string& text, char separator, std::vector<std::string>& lines,
               bool clearFirst) {
  if (clearFirst) lines.clear();
  size_t from = 0;
  while (from < text.size()) {
    size_t pos = text.find(separator, from);
    if (pos == std::string::npos) pos = text.size();
    lines.push_back(text.substr(from, pos - from));
    // A trailing separator gives no empty last element: "a;;b;" gives "a", "", "b", and empty text
    // adds nothing.
    from = pos + 1;
  }
}

// --- Fonts ---

std::string FontToText(const TFontInfo& font) {
  // Appended piece by piece: "," + text makes GCC 12 at -O3 warn of an overlap (-Wrestrict).
  std::string style;
  if (font.bold) style.append(",").append(Translate("Tučné"));
  if (font.italic) style.append(",").append(Translate("Kurzíva"));
  // Example: Arial, size 12, bold gives "Arial,12," followed by the translated bold word.
  return FormatText("%s,%d%s", {font.name, std::to_string(font.size), style});
}

std::string FontToParams(const TFontInfo& font) {
  // The trailing ';' adds no empty element through SplitText, so ParamsToFont reads this back:
  // "Arial;12;1;0;255;" gives five parts.
  return font.name + ";" + std::to_string(font.size) + ";" + (font.bold ? "1" : "0") + ";" +
         (font.italic ? "1" : "0") + ";" + std::to_string(font.color) + ";";
}

void ParamsToFont(TFontInfo& font, const std::string& params) {
  if (params.empty()) return;
  std::vector<std::string> lines;
  SplitText(params, ';', lines, true);
  // Four parts are required; the colour is optional and keeps its previous value when absent.
  if (lines.size() < 4)
    throw EConvertError(FormatText(Translate("Neplatný popis písma: \"%s\""), {params}));
  // Everything is converted before anything is applied: a bad text leaves the font as it was.
  TFontInfo result = font;
  result.name = lines[0];
  result.size = ParseIntOrThrow(lines[1]);
  // Any text other than "1" reads as false.
  result.bold = lines[2] == "1";
  result.italic = lines[3] == "1";
  if (lines.size() > 4) result.color = ParseIntOrThrow(lines[4]);
  font = result;
}

// bold and italic are left as they are.
void DefaultFont(TFontInfo& font) {
  font.color = 0;
  font.name = "Courier New";
  font.size = 10;
}

// --- Processes ---

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false;
  char quote = 0;
  for (char c : commandLine) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        current += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      // A quote opens an argument on its own, so '' or "" yields an empty argument; quotes inside
      // a word join it, so ab"c d" gives abc d. Inside quotes the other quote character is
      // literal.
      inArg = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A run of blanks ends an argument only once, since inArg is false after the first.
      if (inArg) args.push_back(std::move(current));
      current.clear();
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  // An unclosed quote takes the rest of the line into the last argument.
  if (inArg) args.push_back(std::move(current));
  return args;
}

bool RunProgram(const std::string& commandLine, bool /*hidden*/, bool wait) {
  // No shell: the command line only ever names a program and its arguments.
  return RunProgramArgs(SplitCommandLine(commandLine), wait);
}

bool RunProgramArgs(std::vector<std::string> args, bool wait) {
  if (args.empty() || args[0].empty()) return false;
  std::vector<char*> argv;
  // argv points into args, which stays alive through the posix_spawnp call; posix_spawnp searches
  // PATH when args[0] holds no '/'.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  auto reap = [pid] {
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  };
  if (wait) {
    reap();
  } else {
    // The detached thread holds its own copy of pid, so returning does not end the wait.
    std::thread(reap).detach();  // collect it when it ends, so no zombie stays behind
  }
  // True means the program was started, not that it succeeded.
  return true;
}

bool RegexMatch(const std::string& pattern, const std::string& text,
                std::vector<std::string>& groups, bool caseless) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // PCRE2_MATCH_INVALID_UTF lets text with invalid UTF-8 be searched instead of failing with an
  // error.
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (caseless ? PCRE2_CASELESS : 0);
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()),
                                   PCRE2_ZERO_TERMINATED, options, &error, &offset, nullptr);
  // Thrown before any match data exists, so nothing else needs freeing.
  if (!code) throw std::invalid_argument("bad pattern: " + pattern);
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match,
                       nullptr);
  // A negative rc covers both no match and a matching error; either leaves groups empty and
  // returns false.
  groups.clear();
  if (rc > 0) {
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
    // On a match groups gets capture count + 1 entries. rc is one more than the highest group that
    // took part, so groups at or beyond rc, and unset ones, are empty strings.
    for (uint32_t i = 0; i <= count; ++i) {
      if (static_cast<int>(i) < rc && ovector[2 * i] != PCRE2_UNSET)
        groups.push_back(text.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
      else
        groups.emplace_back();
    }
  }
  pcre2_match_data_free(match);
  pcre2_code_free(code);
  return rc > 0;
}

DateParts FileTimeToLocal(std::uint64_t fileTime) {
  constexpr std::int64_t kUnixEpochSeconds = 11644473600;  // 1601-01-01 .. 1970-01-01
  // Ticks are 100 ns, so dividing by 10^7 gives seconds since 1601. Example: 116444736000000000
  // ticks gives 11644473600 seconds, which minus the offset is 0, the Unix epoch.
  std::time_t seconds =
      static_cast<std::time_t>(static_cast<std::int64_t>(fileTime / 10000000) - kUnixEpochSeconds);
  std::tm tm{};
  DateParts parts;
  // If the time cannot be converted, a default DateParts is returned.
  if (!localtime_r(&seconds, &tm)) return parts;
  parts.year = tm.tm_year + 1900;
  parts.month = tm.tm_mon + 1;
  parts.day = tm.tm_mday;
  parts.hour = tm.tm_hour;
  parts.minute = tm.tm_min;
  parts.second = tm.tm_sec;
  // Ticks divided by 10000 are milliseconds; % 1000 keeps the part within the current second.
  parts.millisecond = static_cast<int>(fileTime / 10000 % 1000);
  return parts;
}

}  // namespace velnor
