/*
 * Counts the user-space instructions of the calling thread around a callback, through one perf
 * event descriptor opened at construction and closed at destruction. When opening fails, the
 * reason is kept and Count just runs the callback.
 */
#include "support/InstructionCounter.h"

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velnor::test {

InstructionCounter::InstructionCounter() {
  perf_event_attr attr{};
  attr.type = PERF_TYPE_HARDWARE;
  attr.size = sizeof(attr);
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.disabled = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  // pid 0 and cpu -1 follow the calling thread on any processor; the event starts disabled, so
  // only the window between Count's enable and disable is measured.
  fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  if (fd_ < 0)
    problem_ = std::string("the processor's instruction counter cannot be read here (") +
               std::strerror(errno) + ")";
}

InstructionCounter::~InstructionCounter() {
  if (fd_ >= 0) close(fd_);
}

std::uint64_t InstructionCounter::Count(const std::function<void()>& body) {
  if (fd_ < 0) {
    body();
    return 0;
  }
  ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
  ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
  body();
  ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
  std::uint64_t count = 0;
  if (read(fd_, &count, sizeof(count)) != static_cast<ssize_t>(sizeof(count))) return 0;
  return count;
}

}  // namespace velnor::test
