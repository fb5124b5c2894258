// Read-only ZIP access over libzip. Entry names are only ever compared and shown; they are
// never turned into paths, so names such as "..\x" or "/etc/passwd" are harmless here.
#include "core/uZipReader.h"

#include <sys/mman.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "core/uExceptions.h"
#include "settings/uFunc.h"
#include "settings/uTranslate.h"

namespace velnor {

namespace {

zip_t* Zip(void* handle) {
  return static_cast<zip_t*>(handle);
}

std::uint32_t PackDosTime(time_t value) {
  // libzip turns the stored DOS fields into a time_t through local time; undo that.
  struct tm parts {};
  if (value == static_cast<time_t>(-1) || !localtime_r(&value, &parts) || parts.tm_year < 80) {
    return (1u << 5 | 1u) << 16;  // 1.1.1980 00:00:00, the earliest DOS date
  }
  const std::uint32_t date = static_cast<std::uint32_t>(((parts.tm_year - 80) & 0x7f) << 9 |
                                                        (parts.tm_mon + 1) << 5 | parts.tm_mday);
  const std::uint32_t time =
      static_cast<std::uint32_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
  return date << 16 | time;
}

// A large buffer about to be filled is asked for in large pages: faulting in a 100 MB entry
// page by page cost more than reading it.
void AdviseLargePages(char* data, size_t size) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
  if (size < 2 * kLargePage) return;
  const std::uintptr_t begin =
      (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLargePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

std::string Failure(const char* messageId, const std::string& name) {
  return FormatText(Translate(messageId), {name});
}

}  // namespace

TZipReader::TZipReader(const std::string& path) : TEntryReader(path) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw EISDocument(Failure("Soubor '%s' není čitelný archiv ZIP.", path) + " (" + detail + ")");
  }
  zip_ = zip;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  entries_.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    ZipEntry entry;
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) == 0) {
      if (st.valid & ZIP_STAT_NAME && st.name) entry.name = st.name;
      if (st.valid & ZIP_STAT_SIZE) entry.size = st.size;
      if (st.valid & ZIP_STAT_MTIME) entry.dosTime = PackDosTime(st.mtime);
    }
    for (char& c : entry.name) {
      if (c == '/') c = '\\';
    }
    entries_.push_back(std::move(entry));
  }
}

TZipReader::~TZipReader() {
  if (zip_) zip_discard(Zip(zip_));
}

bool TZipReader::Extract(int index, std::string& out, std::string* error) const {
  // The string grows with what arrives, not with what the header claims.
  class TStringTarget : public TPieceTarget {
   public:
    explicit TStringTarget(std::string& out) : out_(out) {}
    TRoom Room(std::size_t most) override {
      out_.resize(size_ + most);
      return {out_.data() + size_, most};
    }
    void Filled(std::size_t size) override { size_ += size; }
    ~TStringTarget() override { out_.resize(size_); }

   private:
    std::string& out_;
    std::size_t size_ = 0;
  };
  out.clear();
  if (index >= 0 && index < Count() && entries_[index].size <= kMaxEntrySize) {
    out.reserve(static_cast<size_t>(entries_[index].size));
    AdviseLargePages(out.data(), out.capacity());
  }
  bool read;
  {
    TStringTarget target(out);
    read = Read(index, target, error);
  }
  if (!read) out.clear();
  return read;
}

bool TZipReader::Read(int index, TPieceTarget& target, std::string* error) const {
  const auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (index < 0 || index >= Count())
    return fail(Failure("Archiv neobsahuje položku '%s'.", std::to_string(index)));
  const ZipEntry& entry = entries_[index];
  if (entry.size > kMaxEntrySize) {
    return fail(FormatText(Translate("Položka '%s' archivu je větší než povolených %s MB."),
                           {entry.name, std::to_string(kMaxEntrySize / (1024 * 1024))}));
  }
  zip_file_t* file = zip_fopen_index(Zip(zip_), static_cast<zip_uint64_t>(index), 0);
  if (!file)
    return fail(Failure("Položku '%s' archivu nelze rozbalit, archiv je poškozený.", entry.name));
  std::uint64_t done = 0;
  bool damaged = false, oversized = false;
  try {
    for (;;) {
      // Past the declared size one more byte is asked for: an entry that inflates beyond its
      // header is caught there, and the read that meets the end is where libzip checks the CRC.
      const std::uint64_t left = entry.size - done;
      char extra = 0;
      TRoom room{&extra, 1};
      if (left > 0)
        room = target.Room(static_cast<std::size_t>(std::min<std::uint64_t>(left, kPieceSize)));
      const zip_int64_t n = zip_fread(file, room.data, room.size);
      if (n < 0) {
        damaged = true;
        break;
      }
      if (n == 0) break;
      if (left == 0) {
        oversized = true;
        break;
      }
      target.Filled(static_cast<std::size_t>(n));
      done += static_cast<std::uint64_t>(n);
    }
  } catch (...) {
    zip_fclose(file);
    throw;
  }
  zip_fclose(file);
  if (oversized) {
    return fail(
        Failure("Položka '%s' archivu obsahuje více dat, než uvádí její hlavička.", entry.name));
  }
  if (damaged || done != entry.size) {
    return fail(Failure("Položku '%s' archivu nelze rozbalit, archiv je poškozený.", entry.name));
  }
  return true;
}

}  // namespace velnor
