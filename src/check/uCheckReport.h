// The two output forms of velnor-check: a block of text per file, or one JSON array.
#pragma once

#include <string>
#include <vector>

#include "check/uDocumentCheck.h"

namespace velnor {

// A JSON string literal; invalid UTF-8 becomes U+FFFD so the output always parses.
std::string JsonString(const std::string& text);

std::string ReportJson(const std::vector<DocumentCheckResult>& results);
// One object of the JSON array, for reports written as the batch goes.
std::string ReportJsonEntry(const DocumentCheckResult& result);
// Translated with the current language.
std::string ReportText(const DocumentCheckResult& result, bool requireSignature);

}  // namespace velnor
