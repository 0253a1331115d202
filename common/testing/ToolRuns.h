#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

// For benchmarks that measure another tool in the same run.
namespace testing_support {

// Seconds of processor time (user and system) in a resource usage record.
inline double ProcessorSeconds(const struct rusage& usage) {
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor time this process has used so far, on all its threads.
inline double ProcessorSecondsSoFar() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs program (a full path) with args (args[0] is the program's name) and
// waits for it; true when it ran and exited with 0. processorSeconds, when
// given, receives the processor time the program used (its own threads and
// the children it waited for).
inline bool RunTool(const std::string& program, std::vector<std::string> args, double* processorSeconds = nullptr) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) < 0) return false;
  if (processorSeconds) *processorSeconds = ProcessorSeconds(usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The middle value (0 for none): steadier than the mean on a shared machine.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace testing_support
