// Read-only ZIP archive access for .isdocx documents.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

struct ZipEntry {
  std::string name;           // as stored, folders separated by "\"
  std::uint64_t size = 0;     // uncompressed size
  std::uint32_t dosTime = 0;  // packed DOS date (high 16 bits) and time (low 16 bits)
};

class TZipReader {
 public:
  // Entries above this uncompressed size are refused, as are entries that inflate beyond
  // what their header declares.
  static constexpr std::uint64_t kMaxEntrySize = 256ull * 1024 * 1024;

  // Throws EISDocument with a translated text when the file is no readable ZIP archive.
  explicit TZipReader(const std::string& path);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  const std::string& Path() const { return path_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  const ZipEntry& Entry(int index) const { return entries_.at(index); }
  // Index of the first entry whose name equals the given one without regard to case;
  // "/" and "\" count as the same separator. -1 when none.
  int IndexOf(const std::string& name) const;
  // Extracts one entry into memory. False (with a translated reason) when it cannot:
  // damaged data, over the size limit, or no such entry.
  bool Extract(int index, std::string& out, std::string* error = nullptr) const;
  bool Extract(const std::string& name, std::string& out, std::string* error = nullptr) const;
  // Reads one entry piece by piece, each piece handed to the sink while it is fresh in the
  // cache, so a digest needs no copy of the whole entry. The same checks and failures as
  // Extract; the last piece has passed the sink before the CRC verdict, so a sink must not
  // act on the content before Read returns true. An exception from the sink ends the read.
  bool Read(int index, const std::function<void(std::string_view piece)>& sink,
            std::string* error = nullptr) const;

 private:
  // Reads the entry straight onto the end of target when it is set (no copy in between),
  // otherwise through a small buffer into the sink.
  bool ReadEntry(int index, std::string* target, const std::function<void(std::string_view)>* sink,
                 std::string* error) const;

  std::string path_;
  void* zip_ = nullptr;  // zip_t*
  std::vector<ZipEntry> entries_;
};

}  // namespace velnor
