// Time since the script launched this process: bench/open-to-render.sh puts the wall clock of
// the moment before it starts a run into $BENCH_LAUNCH_NS, so process start-up is counted alike
// on both sides of the comparison.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace velnor::bench {

inline double MsSinceLaunch() {
  const char* launch = std::getenv("BENCH_LAUNCH_NS");
  if (launch == nullptr || *launch == '\0') return -1;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  return static_cast<double>(ns - std::atoll(launch)) / 1e6;
}

// The line the script reads: the page has finished loading.
inline void PrintReady() {
  std::printf("ready_ms %.1f\n", MsSinceLaunch());
  std::fflush(stdout);
}

}  // namespace velnor::bench
