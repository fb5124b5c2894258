/*
 * Finds the per-user state and cache folders from the XDG variables or HOME, and creates folders
 * that only the user may enter. Exceptions are turned into a translated sentence for the user,
 * with the raw what() text kept as details. Problems that stop nothing go to an installable
 * handler or to standard error. The handler sits in a function-local static with its own mutex.
 * ReportProblem copies it under the lock and calls the copy outside the lock, so a handler may
 * call SetProblemHandler itself without deadlock.
 */
#include "settings/uUserFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <new>

#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace fs = std::filesystem;

std::string UserFolder(const char* xdgVariable, const char* homeFallback) {
  const char* xdg = std::getenv(xdgVariable);
  // A relative XDG value is ignored and HOME is used instead; for example XDG_STATE_HOME=/tmp/s
  // gives "/tmp/s/Velnor".
  if (xdg != nullptr && xdg[0] == '/') return (fs::path(xdg) / "Velnor").string();
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return (fs::path(home) / homeFallback / "Velnor").string();
}

std::string UserStateFolder() { return UserFolder("XDG_STATE_HOME", ".local/state"); }

std::string UserCacheFolder() { return UserFolder("XDG_CACHE_HOME", ".cache"); }

bool MakeUserFolder(const std::string& path, std::error_code* error) {
  std::error_code ec;
  if (error) error->clear();
  if (path.empty()) {
    if (error) *error = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  // A folder that already exists is accepted as it is, and its permissions are left unchanged.
  if (fs::is_directory(path, ec)) return true;
  // Parents first, each created private (the base directories' rule is 0700).
  fs::path made;
  // An absolute path yields "/" first and then each component, so made grows as "/", "/home",
  // "/home/u" and so on.
  for (const fs::path& part : fs::path(path)) {
    made /= part;
    if (fs::is_directory(made, ec)) continue;
    // A mkdir that fails because the folder appeared meanwhile still counts as success. EEXIST
    // with no folder means a file holds the name, and it is reported as not_a_directory.
    if (mkdir(made.c_str(), 0700) != 0 && !fs::is_directory(made, ec)) {
      const int code = errno == EEXIST ? ENOTDIR : errno;
      if (error) *error = std::error_code(code, std::generic_category());
      return false;
    }
  }
  return true;
}

namespace {

std::string ReasonText(const std::error_code& code) {
  // Only these five conditions get a sentence. Any other code gives an empty reason, and the
  // caller then appends nothing.
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
    return Translate("Chybí oprávnění.");
  if (code == std::errc::read_only_file_system) return Translate("Disk je jen pro čtení.");
  if (code == std::errc::no_space_on_device) return Translate("Na disku není místo.");
  if (code == std::errc::not_a_directory) return Translate("V cestě je soubor místo složky.");
  if (code == std::errc::no_such_file_or_directory)
    return Translate("Soubor nebo složka neexistuje.");
  return {};
}

bool Mentions(std::string text, std::initializer_list<const char*> words) {
  // Lowercases byte by byte, so only ASCII letters change. A word matches as any substring, which
  // is why stems such as "writ" catch both "write" and "writing".
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(words.begin(), words.end(),
                     [&](const char* word) { return text.find(word) != std::string::npos; });
}

std::mutex& ProblemMutex() {
  static std::mutex m;
  return m;
}

ProblemHandler& ProblemSlot() {
  static ProblemHandler handler;
  return handler;
}

}  // namespace

std::string UserErrorText(const std::exception& error, std::string* details) {
  if (details) details->clear();
  // The silent abort yields an empty text, and details stay cleared.
  if (dynamic_cast<const EAbort*>(&error)) return {};
  const std::string technical = error.what();
  std::string text;
  if (const auto* file = dynamic_cast<const fs::filesystem_error*>(&error)) {
    const std::string path = file->path1().string();
    // What was done, without the system's reason and the path: "...: Permission denied [/x]".
    std::string operation = technical.substr(0, technical.find(": " + file->code().message()));
    // Folders are tested first, because "create_directories" would also match "creat" and be
    // reported as a file write.
    if (Mentions(operation, {"folder", "director"})) {
      text = FormatText(Translate("Složku \"%s\" nelze vytvořit."), {path});
    } else if (Mentions(operation, {"writ", "creat", "copy", "renam", "remov"})) {
      text = FormatText(Translate("Soubor \"%s\" nelze zapsat."), {path});
    } else {
      text = FormatText(Translate("Soubor \"%s\" nelze přečíst."), {path});
    }
    const std::string reason = ReasonText(file->code());
    if (!reason.empty()) text += " " + reason;
  } else if (dynamic_cast<const EXmlService*>(&error)) {
    text = Translate("Data XML se nepodařilo zpracovat.");
  } else if (dynamic_cast<const EVelnor*>(&error)) {
    // Returns before details are filled, so the program's own messages come with empty details.
    return technical;  // the program's own message, translated where it was raised
  } else if (dynamic_cast<const std::bad_alloc*>(&error)) {
    text = Translate("Pro tuto operaci nestačí paměť.");
  } else {
    text = Translate("Došlo k neočekávané chybě.");
  }
  if (details) *details = technical;
  return text;
}

void SetProblemHandler(ProblemHandler handler) {
  std::lock_guard lock(ProblemMutex());
  ProblemSlot() = std::move(handler);
}

void ReportProblem(const std::string& text, const std::string& details) {
  ProblemHandler handler;
  {
    std::lock_guard lock(ProblemMutex());
    // Copied under the lock and called after it is released.
    handler = ProblemSlot();
  }
  if (handler) {
    handler(text, details);
  } else {
    std::cerr << text << (details.empty() ? "" : " (" + details + ")") << std::endl;
  }
}

}  // namespace velnor
