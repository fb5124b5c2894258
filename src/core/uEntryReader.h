// Read-only access to the files a document carries beside its invoice: the entries of an
// .isdocx archive or the embedded files of an ISDOC.PDF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

struct ZipEntry {
  std::string name;           // as stored, folders separated by "\"
  std::uint64_t size = 0;     // uncompressed size
  std::uint32_t dosTime = 0;  // packed DOS date (high 16 bits) and time (low 16 bits)
};

class TEntryReader {
 public:
  // Entries above this uncompressed size are refused, as are entries that inflate beyond
  // what their header declares.
  static constexpr std::uint64_t kMaxEntrySize = 256ull * 1024 * 1024;

  virtual ~TEntryReader() = default;

  const std::string& Path() const { return path_; }
  int Count() const { return static_cast<int>(entries_.size()); }
  const ZipEntry& Entry(int index) const { return entries_.at(index); }
  // Index of the first entry whose name equals the given one without regard to case;
  // "/" and "\" count as the same separator. -1 when none.
  int IndexOf(const std::string& name) const;
  // The entry a supplement declaration's file name refers to, -1 when none.
  virtual int SupplementEntry(const std::string& fileName) const { return IndexOf(fileName); }
  // Extracts one entry into memory. False (with a translated reason) when it cannot:
  // damaged data, over the size limit, or no such entry.
  virtual bool Extract(int index, std::string& out, std::string* error = nullptr) const = 0;
  bool Extract(const std::string& name, std::string& out, std::string* error = nullptr) const;
  // Reads one entry piece by piece, each piece handed to the sink while it is fresh in the
  // cache, so a digest needs no copy of the whole entry. The same checks and failures as
  // Extract; the last piece may have passed the sink before the verdict, so a sink must not
  // act on the content before Read returns true. An exception from the sink ends the read.
  virtual bool Read(int index, const std::function<void(std::string_view piece)>& sink,
                    std::string* error = nullptr) const;

 protected:
  explicit TEntryReader(std::string path) : path_(std::move(path)) {}
  TEntryReader(const TEntryReader&) = delete;
  TEntryReader& operator=(const TEntryReader&) = delete;

  std::string path_;
  std::vector<ZipEntry> entries_;
};

}  // namespace velnor
