// Runs this benchmark program again as a fresh process, so that a measurement starts cold.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace velnor::bench {

// The first line the child writes to its output; empty when it could not run.
inline std::string RunSelf(std::vector<std::string> args) {
  int out[2];
  if (pipe(out) != 0) return {};
  std::vector<char*> argv;
  static char self[] = "bench";
  argv.push_back(self);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[256] = {};
  ssize_t size = child > 0 ? read(out[0], buffer, sizeof buffer - 1) : -1;
  close(out[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return size > 0 ? std::string(buffer, static_cast<size_t>(size)) : std::string();
}

}  // namespace velnor::bench
