#include "common/system/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/system/UniqueFd.h"
#include "common/text/Utf.h"

extern char** environ;

namespace {

bool Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

pid_t SpawnFailed(std::string* why, int error, std::string reason) {
  Fail(why, std::move(reason));
  errno = error;
  return -1;
}

// posix_spawn attributes that give the child a clean signal state.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attr_);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    ::posix_spawnattr_setsigmask(&attr_, &none);
    ::posix_spawnattr_setsigdefault(&attr_, &defaults);
    ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* Get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// posix_spawn file actions: at most one descriptor passed on.
class SpawnFileActions {
 public:
  explicit SpawnFileActions(int passedFd) : used_(passedFd >= 0) {
    if (!used_) return;
    ::posix_spawn_file_actions_init(&actions_);
    // The copy that dup2 makes in the child is open across the exec; glibc
    // clears the close-on-exec flag also where the two numbers are equal.
    error_ = ::posix_spawn_file_actions_adddup2(&actions_, passedFd, kPassedFd);
  }
  ~SpawnFileActions() {
    if (used_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  const posix_spawn_file_actions_t* Get() const { return used_ ? &actions_ : nullptr; }
  int Error() const { return error_; }

 private:
  bool used_;
  int error_ = 0;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

pid_t SpawnProcess(std::u16string_view program, const std::vector<std::u16string>& args, std::string* why,
                   int passedFd, int programFd) {
  std::vector<std::string> texts{WideToUtf8(program)};
  for (const std::u16string& arg : args) texts.push_back(WideToUtf8(arg));
  for (const std::string& text : texts)
    if (text.find('\0') != std::string::npos) return SpawnFailed(why, EINVAL, "an argument holds a NUL character");
  if (texts[0].empty()) return SpawnFailed(why, ENOENT, "no program to start");
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  const SpawnAttributes attributes;
  const SpawnFileActions actions(passedFd);
  if (actions.Error() != 0)
    return SpawnFailed(why, actions.Error(), std::string("cannot pass a descriptor on: ") + std::strerror(actions.Error()));
  // The file open as programFd is reached through the child's copy of the
  // descriptor, under a number above kPassedFd, which the dup2 of passedFd
  // cannot take; being close-on-exec, it is gone once the program runs.
  UniqueFd run;
  std::string file = texts[0];
  if (programFd >= 0) {
    run = UniqueFd(::fcntl(programFd, F_DUPFD_CLOEXEC, kPassedFd + 1));
    if (!run) return SpawnFailed(why, errno, "cannot reach the file of " + texts[0] + ": " + std::strerror(errno));
    file = "/proc/self/fd/" + std::to_string(run.Get());
  }
  const bool searchPath = file.find('/') == std::string::npos;
  pid_t pid = -1;
  const int error = searchPath ? ::posix_spawnp(&pid, file.c_str(), actions.Get(), attributes.Get(), argv.data(), environ)
                               : ::posix_spawn(&pid, file.c_str(), actions.Get(), attributes.Get(), argv.data(), environ);
  if (error != 0) return SpawnFailed(why, error, "cannot start " + texts[0] + ": " + std::strerror(error));
  return pid;
}

int WaitProcess(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool StartDetachedProcess(std::u16string_view program, const std::vector<std::u16string>& args, std::string* why,
                          int passedFd, int programFd) {
  const pid_t pid = SpawnProcess(program, args, why, passedFd, programFd);
  if (pid < 0) return false;
  try {
    std::thread([pid] { WaitProcess(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child runs anyway and stays a zombie once it
    // ends, which costs a process table entry and nothing else.
  }
  return true;
}

bool OpenWithSystem(std::u16string_view target, std::string* why) {
  if (target.empty()) return Fail(why, "nothing to open");
  if (target.front() == u'-') return Fail(why, "a target starting with '-' is not a URL or a file");
  return StartDetachedProcess(u"xdg-open", {std::u16string(target)}, why);
}
