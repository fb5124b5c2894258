// The desktop's list of recently used files (the freedesktop.org bookmark file
// recently-used.xbel that file dialogs and launchers show).
#pragma once

#include <ctime>
#include <string>

namespace velnor {

// $XDG_DATA_HOME/recently-used.xbel, or ~/.local/share/recently-used.xbel; empty without a home.
std::string DesktopRecentFilesPath();

// Records that the program opened the file (an absolute path): a new entry, or the existing
// one's times and this program's use count brought up to date. A list that cannot be read as
// a bookmark file is left alone. Returns whether the list was written.
bool AddToDesktopRecentFiles(const std::string& listPath, const std::string& file, const std::string& mimeType,
                             const std::string& appName, const std::string& appExec, std::time_t now);

// "file://" and the path with every byte outside the unreserved set and "/" percent-encoded.
std::string FileUri(const std::string& path);

}  // namespace velnor
