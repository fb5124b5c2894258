// Read-only access to the files a document carries beside its invoice: the entries of an
// .isdocx archive or the embedded files of an ISDOC.PDF.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/uPieceTarget.h"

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
  // Entries that a name cannot tell apart (the same name twice, or names that differ only in
  // case or separator): one translated finding per such group, naming its entries.
  std::vector<std::string> NameClashes() const;
  // The entry a supplement declaration's file name refers to, -1 when none.
  virtual int SupplementEntry(const std::string& fileName) const { return IndexOf(fileName); }
  // Extracts one entry into memory. False (with a translated reason) when it cannot:
  // damaged data, over the size limit, or no such entry.
  virtual bool Extract(int index, std::string& out, std::string* error = nullptr) const = 0;
  bool Extract(const std::string& name, std::string& out, std::string* error = nullptr) const;
  // Reads one entry piece by piece into the room the target lends, so a digest needs no copy
  // of the whole entry, nor of a piece. The same checks and failures as Extract; the last
  // piece may have been filled before the verdict, so a target must not act on the content
  // before Read returns true. An exception from the target ends the read.
  virtual bool Read(int index, TPieceTarget& target, std::string* error = nullptr) const;
  // The same, each piece handed to the sink while it is fresh in the cache; pieces are at most
  // kPieceSize long.
  bool Read(int index, const std::function<void(std::string_view piece)>& sink,
            std::string* error = nullptr) const;

  // The most a reader asks its library for at once: small enough to stay in the cache between
  // the library's own pass (a CRC) and whatever the target does.
  static constexpr std::size_t kPieceSize = 256 * 1024;

 protected:
  explicit TEntryReader(std::string path) : path_(std::move(path)) {}
  TEntryReader(const TEntryReader&) = delete;
  TEntryReader& operator=(const TEntryReader&) = delete;

  std::string path_;
  std::vector<ZipEntry> entries_;
};

}  // namespace velnor
