// Read-only ZIP archive access for .isdocx documents.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/uEntryReader.h"

namespace velnor {

class TZipReader : public TEntryReader {
 public:
  // Throws EISDocument with a translated text when the file is no readable ZIP archive.
  explicit TZipReader(const std::string& path);
  ~TZipReader();
  using TEntryReader::Extract;
  bool Extract(int index, std::string& out, std::string* error = nullptr) const override;
  bool Read(int index, const std::function<void(std::string_view piece)>& sink,
            std::string* error = nullptr) const override;

 private:
  // Reads the entry straight onto the end of target when it is set (no copy in between),
  // otherwise through a small buffer into the sink.
  bool ReadEntry(int index, std::string* target, const std::function<void(std::string_view)>* sink,
                 std::string* error) const;

  void* zip_ = nullptr;  // zip_t*
};

}  // namespace velnor
