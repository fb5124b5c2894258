// A small script that records the arguments it was started with, for tests of commands that
// start programs: each run writes its arguments into a FIFO that the test reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velnor::test {

class ArgvRecorder {
 public:
  // Creates the script and the FIFO in the folder.
  explicit ArgvRecorder(const std::string& folder);

  // Script and FIFO, quoted for SplitCommandLine: put the arguments to record after it.
  std::string Command() const;
  // The arguments of the next run (those after the FIFO), waiting on the FIFO at most timeoutMs;
  // nothing when no run wrote in time.
  std::optional<std::vector<std::string>> Wait(int timeoutMs = 20000) const;

 private:
  std::string script_;
  std::string fifo_;
};

}  // namespace velnor::test
