// Error types shared by the whole program.
#pragma once

#include <stdexcept>
#include <string>

namespace velnor {

// A failure the user is told about in the error box.
class EVelnor : public std::runtime_error {
 public:
  explicit EVelnor(const std::string& message) : std::runtime_error(message) {}
};

// A problem with a document (missing file, unreadable archive, missing schema...).
class EISDocument : public EVelnor {
 public:
  explicit EISDocument(const std::string& message) : EVelnor(message) {}
};

// A value that cannot be converted (an impossible date, a non-numeric size...).
class EConvertError : public EVelnor {
 public:
  explicit EConvertError(const std::string& message) : EVelnor(message) {}
};

// The XML service refused an operation (an XPath with an undeclared prefix, a stylesheet
// that cannot be compiled...).
class EXmlService : public EVelnor {
 public:
  explicit EXmlService(const std::string& message) : EVelnor(message) {}
};

// Ends an operation that has already told the user what happened. Never shown.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace velnor
