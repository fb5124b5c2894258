// Where the program keeps the user's files (the XDG base directories), and how a failure to
// read or write one reaches the user: a translated sentence, the technical text as details.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <system_error>

namespace velnor {

// "$VARIABLE/Velnor" when the variable holds an absolute path, else "$HOME/<homeFallback>/Velnor";
// empty when neither is set.
std::string UserFolder(const char* xdgVariable, const char* homeFallback);
// $XDG_STATE_HOME/Velnor, by default ~/.local/state/Velnor: the error log.
std::string UserStateFolder();
// $XDG_CACHE_HOME/Velnor, by default ~/.cache/Velnor: downloads that can be fetched again.
std::string UserCacheFolder();
// Creates the folder with its parents, new ones for the user alone; false (and why in error)
// when it cannot be made.
bool MakeUserFolder(const std::string& path, std::error_code* error = nullptr);

// The text a user is shown for a failure. The program's own messages stay as they are; system,
// file system and library failures become a translated sentence (with the path where there is
// one), their own text going to details. Empty for the silent abort.
std::string UserErrorText(const std::exception& error, std::string* details = nullptr);

// A failure that stops nothing (a side file that could not be written): the UI shows it without
// halting the work; without a handler it goes to standard error.
using ProblemHandler = std::function<void(const std::string& text, const std::string& details)>;
void SetProblemHandler(ProblemHandler handler);
void ReportProblem(const std::string& text, const std::string& details);

}  // namespace velnor
