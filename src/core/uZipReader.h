// Read-only ZIP archive access for .isdocx documents.
#pragma once

#include <string>

#include "core/uEntryReader.h"

namespace velnor {

class TZipReader : public TEntryReader {
 public:
  // Throws EISDocument with a translated text when the file is no readable ZIP archive.
  explicit TZipReader(const std::string& path);
  ~TZipReader();
  using TEntryReader::Extract;
  using TEntryReader::Read;
  bool Extract(int index, std::string& out, std::string* error = nullptr) const override;
  bool Read(int index, TPieceTarget& target, std::string* error = nullptr) const override;

 private:
  void* zip_ = nullptr;  // zip_t*
};

}  // namespace velnor
