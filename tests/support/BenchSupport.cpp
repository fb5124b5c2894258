/*
 * Formats the first three fields of /proc/loadavg, or returns a fixed fallback text when the file
 * or a field cannot be read.
 */
#include "support/BenchSupport.h"

#include <fstream>

namespace velnor::test {

std::string LoadAverageText() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(file >> one >> five >> fifteen)) return "load average unknown";
  return "load average " + one + " " + five + " " + fifteen + " (1, 5, 15 min)";
}

}  // namespace velnor::test
