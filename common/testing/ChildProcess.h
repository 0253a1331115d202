#pragma once

// Runs a piece of a test in a child process of its own, for what must not
// touch the test program itself: dropping privileges, private namespaces,
// being killed.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// What became of a child.
struct ChildEnd {
  bool exited = false;  // it ended by itself (else it was killed or timed out)
  int code = -1;        // its exit code when it exited
};

// Forks; the child runs body and ends with the code it returns, without
// running the test program's exit handlers. Waits at most limit for it
// (then kills it). Call it while the test program runs no other threads.
inline ChildEnd RunInChild(const std::function<int()>& body,
                           std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) ::_exit(body());
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) return {};
  return {true, WEXITSTATUS(status)};
}

}  // namespace testing_support
