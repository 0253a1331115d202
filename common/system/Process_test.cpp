/*
 * Tests process starting: scripts written into a temporary folder record their arguments in a
 * file, so a test can check what a child received, while exit codes and signals show what
 * WaitProcess reports. Detached children are checked by polling for the file they write. Two tests
 * rename another program over one that is already open, to show that programFd runs the opened
 * file, and move descriptor 3 aside to reach the case where programFd and kPassedFd share a
 * number.
 */
#include "common/system/Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/system/UniqueFd.h"
#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::string ReadText(const std::filesystem::path& path) {
  const auto bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Waits up to five seconds for a file that a detached child writes.
bool AppearsSoon(const std::filesystem::path& path) {
  // 500 checks 10 ms apart make the five seconds.
  for (int k = 0; k < 500; ++k) {
    // The size check skips a file that exists but is still empty.
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A program under dir that writes its arguments, each followed by '|', to out.
void WriteArgumentRecorder(const std::filesystem::path& program, const std::filesystem::path& out) {
  // The script writes to a ".part" file and renames it into place, so a poller never reads half
  // the output; each argument is followed by '|', so an empty one shows as "||".
  const std::string script = "#!/bin/sh\nprintf '%s|' \"$@\" > '" + out.string() + ".part'\n/bin/mv '" + out.string() +
                             ".part' '" + out.string() + "'\n";
  WriteFileBytes(program, {script.begin(), script.end()});
  // owner_all includes the execute bit the spawn needs; a file without it fails with "Permission
  // denied" below.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

TEST(Process, ArgumentsArriveVerbatimAndTheExitCodeComesBack) {
  TempDir dir;
  WriteArgumentRecorder(dir.path() / "record", dir.path() / "args");
  // No shell is involved, so the space, the empty argument, "-x" and "$HOME" reach the script
  // unchanged.
  const pid_t pid = SpawnProcess(dir.Wide("record"), {u"a b", u"\u4e2d\u6587", u"", u"-x", u"$HOME"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitProcess(pid), 0);
  EXPECT_EQ(ReadText(dir.path() / "args"), "a b|\xe4\xb8\xad\xe6\x96\x87||-x|$HOME|");

  struct Case {
    const char16_t* script;
    int code;
  };
  // kill -9 on the shell itself is reported as 128 + 9 = 137.
  const Case cases[] = {{u"exit 0", 0}, {u"exit 7", 7}, {u"kill -9 $$", 128 + SIGKILL}};
  for (const Case& c : cases) {
    const pid_t child = SpawnProcess(u"/bin/sh", {u"-c", c.script});
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitProcess(child), c.code) << WideToUtf8(c.script);
  }
}

// No '/' in the name, so PATH is searched.
TEST(Process, AProgramWithoutFolderIsLookedUpInPath) {
  const pid_t pid = SpawnProcess(u"true", {});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitProcess(pid), 0);
}

TEST(Process, FailuresToStartAreReported) {
  TempDir dir;
  WriteFileBytes(dir.path() / "plain", {'x'});
  struct Case {
    std::u16string program;
    std::vector<std::u16string> args;
    const char* reason;
  };
  const Case cases[] = {
      {dir.Wide("missing"), {}, "No such file"},
      {u"no-such-program-anywhere", {}, "No such file"},
      {dir.Wide("plain"), {}, "Permission denied"},
      {u"", {}, "no program"},
      {u"/bin/true", {std::u16string(u"a\0b", 3)}, "NUL"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(SpawnProcess(c.program, c.args, &why), -1) << WideToUtf8(c.program);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(Process, ADetachedChildRuns) {
  TempDir dir;
  WriteArgumentRecorder(dir.path() / "record", dir.path() / "args");
  ASSERT_TRUE(StartDetachedProcess(dir.Wide("record"), {u"detached"}));
  ASSERT_TRUE(AppearsSoon(dir.path() / "args"));
  EXPECT_EQ(ReadText(dir.path() / "args"), "detached|");
}

// A copy of a program of the system under dir, runnable.
std::filesystem::path CopyOfProgram(const TempDir& dir, const char* program, const char* name) {
  const std::filesystem::path copy = dir.path() / name;
  std::filesystem::copy_file(program, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  return copy;
}

// The file that was opened runs, not what its name holds by the time the
// child starts; with a descriptor to pass on beside it, the child gets that
// as descriptor 3 all the same.
TEST(Process, AnOpenProgramRunsWhateverItsNameHoldsNow) {
  TempDir dir;
  const auto checked = CopyOfProgram(dir, "/bin/true", "program");
  const UniqueFd open(::open(checked.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(open);
  // The name now holds a copy of /bin/false; the descriptor still reaches the copy of /bin/true
  // that was opened.
  std::filesystem::rename(CopyOfProgram(dir, "/bin/false", "other"), checked);
  const UniqueFd passed(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // Runs once without and once with a passed descriptor, so programFd is used both with and
  // without file actions.
  for (const int passedFd : {-1, passed.Get()}) {
    const pid_t pid = SpawnProcess(dir.Wide("program"), {}, nullptr, passedFd, open.Get());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitProcess(pid), 0) << "the opened program ran";
  }
  const pid_t byName = SpawnProcess(dir.Wide("program"), {});
  ASSERT_GT(byName, 0);
  EXPECT_EQ(WaitProcess(byName), 1) << "the name holds the other program";
}

// The descriptor of the program may be number 3 itself, where the passed
// descriptor goes in the child. Whatever this process holds as 3 is set
// aside meanwhile.
TEST(Process, AnOpenProgramAtTheNumberOfThePassedDescriptorRuns) {
  TempDir dir;
  const auto program = CopyOfProgram(dir, "/bin/true", "program");
  const UniqueFd passed(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int flags = ::fcntl(kPassedFd, F_GETFD);
  // Moves whatever this process has at 3 to a number of 10 or more, so the next open gets 3.
  const UniqueFd aside(flags >= 0 ? ::fcntl(kPassedFd, F_DUPFD_CLOEXEC, 10) : -1);
  if (aside) ::close(kPassedFd);
  UniqueFd three(::open(program.c_str(), O_RDONLY | O_CLOEXEC));  // the lowest free number
  const int number = three.Get();
  // The program name only becomes argv[0]; the run goes through descriptor 3.
  const pid_t pid = SpawnProcess(u"/nowhere/program", {}, nullptr, passed.Get(), number);
  three.Reset();
  // Restores the old descriptor 3 with its close-on-exec flag before any ASSERT can return early
  // and leave it closed.
  if (aside) ::dup3(aside.Get(), kPassedFd, (flags & FD_CLOEXEC) ? O_CLOEXEC : 0);
  ASSERT_EQ(number, kPassedFd);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitProcess(pid), 0);
}

TEST(Process, OpenWithSystemHandsTheTargetToXdgOpen) {
  TempDir dir;
  WriteArgumentRecorder(dir.path() / "xdg-open", dir.path() / "opened");
  // With PATH set to dir alone, the recorder named xdg-open is the one found.
  ScopedEnv path("PATH", dir.path().c_str());
  // The whole URL, space and '&' included, must arrive as one argument.
  ASSERT_TRUE(OpenWithSystem(u"https://example.org/a b?x=1&y"));
  ASSERT_TRUE(AppearsSoon(dir.path() / "opened"));
  EXPECT_EQ(ReadText(dir.path() / "opened"), "https://example.org/a b?x=1&y|");

  std::string why;
  EXPECT_FALSE(OpenWithSystem(u"--help", &why));
  EXPECT_NE(why.find("'-'"), std::string::npos) << why;
  EXPECT_FALSE(OpenWithSystem(u"", &why));
}

}  // namespace
