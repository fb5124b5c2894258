// The instructions the calling thread executes in user space, read from the processor's own
// counter (perf_event_open). Unlike time, the count hardly depends on the machine's load, so
// tests can check how work grows with a document. Machines that do not let a process read the
// counter (virtual machines without it, perf_event_paranoid above 2) give none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velnor::test {

class InstructionCounter {
 public:
  InstructionCounter();
  ~InstructionCounter();
  InstructionCounter(const InstructionCounter&) = delete;
  InstructionCounter& operator=(const InstructionCounter&) = delete;

  bool available() const { return fd_ >= 0; }
  // Why the counter is not available, for a skipped test's message.
  const std::string& problem() const { return problem_; }
  // The instructions body executes; 0 without the counter.
  std::uint64_t Count(const std::function<void()>& body);

 private:
  int fd_ = -1;
  std::string problem_;
};

}  // namespace velnor::test
