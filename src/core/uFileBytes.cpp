/*
 * Reads and writes whole files as raw bytes, turning each failure into a
 * std::filesystem::filesystem_error that carries the path and an errno-style code.
 * ReplaceFileBytes writes a temporary sibling made by mkstemp, flushes it to disk and renames it
 * over the target.
 */
#include "core/uFileBytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velnor {

namespace {

[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int code) {
  throw std::filesystem::filesystem_error(what, std::filesystem::path(path),
                                          std::error_code(code, std::generic_category()));
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // errno may be zero when the stream fails without a system error, so EIO keeps the thrown code
  // nonzero.
  if (!in) ThrowFileError("Cannot open the file", path, errno ? errno : EIO);
  // One read of the whole file: invoices of thousands of lines are megabytes.
  std::string data;
  char buffer[65536];
  // A short final read sets failbit while gcount still counts the tail bytes, so they are appended
  // before the loop ends.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    data.append(buffer, static_cast<size_t>(in.gcount()));
  // Only bad() means failure here; eof and fail are the normal end of the loop.
  if (in.bad()) ThrowFileError("Cannot read the file", path, EIO);
  return data;
}

void WriteFileBytes(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) ThrowFileError("Cannot open the file for writing", path, errno ? errno : EIO);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) ThrowFileError("Cannot write the file", path, errno ? errno : EIO);
}

void ReplaceFileBytes(const std::string& path, const std::string& data) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) ThrowFileError("Cannot write the file", path, errno);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  int code = 0;
  // Partial writes continue from done, and EINTR retries; any other error stops with its code.
  for (size_t done = 0; code == 0 && done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n >= 0) {
      done += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      code = errno;
    }
  }
  // fsync comes before rename, so the renamed file already holds its data on disk.
  if (code == 0 && fsync(fd) != 0) code = errno;
  if (close(fd) != 0 && code == 0) code = errno;
  if (code == 0 && rename(temp.c_str(), path.c_str()) != 0) code = errno;
  // On any failure the temporary copy is removed and the original file is left unchanged.
  if (code != 0) {
    unlink(temp.c_str());
    ThrowFileError("Cannot write the file", path, code);
  }
}

}  // namespace velnor
