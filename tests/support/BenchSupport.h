// Helpers of the benchmarks (bench/).
#pragma once

#include <string>

namespace velnor::test {

// "load average 1.23 1.10 0.98 (1, 5, 15 min)" from /proc/loadavg: figures measured on a busy
// machine are read with it.
std::string LoadAverageText();

}  // namespace velnor::test
