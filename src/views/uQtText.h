// Text at the edge between the core (UTF-8 std::string) and Qt (QString).
#pragma once

#include <QString>
#include <string>

#include "settings/uTranslate.h"

namespace velnor {

inline QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string S(const QString& text) { return text.toStdString(); }
// The translation of a Czech message id, as a QString.
inline QString Tr(const char* messageId) { return Q(Translate(messageId)); }

}  // namespace velnor
