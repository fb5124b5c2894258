// Translation engine: Czech message ids translated at the moment of use from the
// gettext catalogues compiled from locale/<lang>.po. Czech needs no catalogue.
#pragma once

#include <string>

namespace velnor {

// The text of the message id in the current language; the id itself when the catalogue
// has no (non-empty) entry for it. Thread-safe.
std::string Translate(const std::string& messageId);
// Marks a message id that is translated later, where it is used.
constexpr const char* N_(const char* messageId) { return messageId; }
// Makes the code ("cs", "en", "sk") the current language; loads its catalogue on first use.
void UseLanguage(const std::string& code);
std::string CurrentLanguage();
// Where the catalogues live: $VELNOR_LOCALE_DIR, else "locale" beside the program,
// else ../share/velnor/locale relative to it.
std::string LocaleDir();

}  // namespace velnor
