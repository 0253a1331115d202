#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// Starting other programs.

// Starts program with args (the child's argv[0] is program as given). A
// program without '/' is looked up in PATH. The child inherits the
// environment, the current folder and the standard streams, but no other
// descriptor (all of ours are close-on-exec); its signal mask is empty and
// SIGPIPE and SIGCHLD are at their defaults even when we ignore them.
// Returns the child's process id, or -1 with the reason in *why and errno
// set (a program that is missing or cannot be run, an argument holding a
// NUL character: EINVAL).
// With passedFd (not -1), the child also gets that descriptor as its
// descriptor number kPassedFd, open across the exec: the one way to hand a
// child something we hold, such as a lock (NamedLock::TakeHandedOn).
// With programFd (not -1), the child runs the file open as programFd (for
// reading at least), whatever program names by now, and program is only its
// argv[0]: so a file that was checked is the file that runs, even when
// another process puts something else at its name meanwhile. The file must
// be a program the system loads itself (ELF, not a "#!" script, whose
// interpreter would need a name). The child gets no copy of programFd.
// The caller reaps the child with WaitProcess.
pid_t SpawnProcess(std::u16string_view program, const std::vector<std::u16string>& args,
                   std::string* why = nullptr, int passedFd = -1, int programFd = -1);

// The descriptor number under which a child finds what SpawnProcess passed.
inline constexpr int kPassedFd = 3;

// Waits for a child of SpawnProcess to end: its exit code, 128 + the signal
// number when a signal ended it, -1 when it cannot be waited for.
int WaitProcess(pid_t pid);

// SpawnProcess for a child nobody waits for: a background thread reaps it,
// so no zombie is left. True when the child was started; otherwise errno
// tells why.
bool StartDetachedProcess(std::u16string_view program, const std::vector<std::u16string>& args,
                          std::string* why = nullptr, int passedFd = -1, int programFd = -1);

// Opens a URL or a file with the user's preferred application through
// xdg-open, without waiting for it. True when xdg-open was started; what it
// then does is not reported. An empty target, and one starting with '-'
// (which xdg-open would read as an option), are refused.
bool OpenWithSystem(std::u16string_view target, std::string* why = nullptr);
