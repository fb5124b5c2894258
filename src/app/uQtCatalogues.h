// Qt's own texts (standard buttons, the file, print, font and colour dialogs) in the
// program's language, from the catalogues that come with Qt.
#pragma once

#include <string>

namespace velnor {

// Replaces the Qt catalogues in use by those of the language ("cs", "sk"); for a language Qt
// has none of (English) Qt's built-in texts remain. True when a catalogue was loaded.
bool UseQtCatalogues(const std::string& code);

}  // namespace velnor
