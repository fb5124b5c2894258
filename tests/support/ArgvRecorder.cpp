/*
 * Records the arguments of one program run: the constructor writes a shell script and a FIFO into
 * the folder, Command gives both quoted for a command line, and Wait collects what the script
 * writes and splits it at NUL bytes. The script's open of the FIFO for writing blocks until Wait
 * has opened it for reading.
 */
#include "support/ArgvRecorder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace velnor::test {

ArgvRecorder::ArgvRecorder(const std::string& folder)
    : script_(folder + "/record-argv.sh"), fifo_(folder + "/argv.fifo") {
  // The script drops its first argument, the output path, and writes each other one followed by a
  // NUL, so "a" "b c" arrives as a, NUL, b c, NUL.
  std::ofstream(script_) << "#!/bin/sh\nout=\"$1\"\nshift\nprintf '%s\\0' \"$@\" > \"$out\"\n";
  std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
  // Fails when the path already exists, so a folder holds one recorder.
  if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + fifo_);
}

std::string ArgvRecorder::Command() const { return "'" + script_ + "' '" + fifo_ + "'"; }

std::optional<std::vector<std::string>> ArgvRecorder::Wait(int timeoutMs) const {
  // Non-blocking open: a reader may open a FIFO before any writer.
  int fd = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
  std::string data;
  bool writerSeen = false;
  for (;;) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, static_cast<size_t>(n));
      writerSeen = true;
    } else if (n == 0 && (writerSeen || (p.revents & POLLHUP))) {
      close(fd);
      std::vector<std::string> args;
      size_t from = 0;
      for (size_t end; (end = data.find('\0', from)) != std::string::npos; from = end + 1)
        args.push_back(data.substr(from, end - from));
      return args;
    }
  }
  close(fd);
  return std::nullopt;
}

}  // namespace velnor::test
