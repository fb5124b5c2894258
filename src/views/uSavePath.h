// Where the save dialogs start: the user's documents folder, never the current directory the
// program happened to be started in.
#pragma once

#include <QString>

namespace velnor {

// The user's documents folder (the home folder when there is none).
QString DefaultSaveFolder();
// A proposed file name placed in DefaultSaveFolder(); a path with a folder stays as it is.
QString DefaultSavePath(const QString& fileName);

}  // namespace velnor
