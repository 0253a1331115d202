/*
 * Tests ReplaceFileSafely, which has a writer callback fill a temporary file beside the target and
 * an optional verifier read it back before the file takes the target's place. Each test builds
 * files in a fresh TempDir, runs one or more replacements and then checks three things: the
 * target's bytes, the error text, and a Listing of the folder to prove that no temporary or backup
 * file stayed. The cases cover creating and replacing a file, following a link, each way the
 * writer or verifier can fail, a file another opener holds, a read-only file, and the leftovers of
 * processes killed mid-replacement.
 */
#include "common/replace/ReplaceFileSafely.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "common/replace/ReplaceTestSupport.h"
#include "common/testing/ChildProcess.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "common/reason/Reason.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using replace_test::Bytes;
using replace_test::Listing;

// The returned writer issues a single Write of the whole text and passes on its result, so a
// failing stream makes the writer fail.
FileWriter Writing(const std::string& text) {
  return [text](KaBaseFileStream& out, std::string&) { return out.Write(text.data(), static_cast<uint32_t>(text.size())); };
}

// Every descriptor this process holds on path is close-on-exec.
bool AllCloseOnExec(const std::string& path) {
  // Starts true, so the result is also true when no descriptor points at path; entries whose link
  // cannot be read or that lead elsewhere are skipped.
  bool all = true;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(e.path(), ec);
    if (ec || target != path) continue;
    const int fd = std::stoi(e.path().filename().string());
    all = all && (::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  return all;
}

TEST(ReplaceFileSafely, ReplacesOrCreatesTheFile) {
  TempDir dir;
  const std::string target = dir.Narrow("settings.pin");
  // The first pass creates the file and the second replaces it with longer content, covering both
  // paths with the same checks.
  for (const std::string content : {"first", "second, longer than the first"}) {
    std::u16string verified;
    bool closeOnExec = false;
    const FileWriter write = [&](KaBaseFileStream& out, std::string& error) {
      closeOnExec = AllCloseOnExec(WideToUtf8(out.Path()));
      return Writing(content)(out, error);
    };
    const FileVerifier verify = [&](const std::u16string& path, std::string&) {
      verified = path;
      return ReadFileBytes(WideToUtf8(path)) == Bytes(content);
    };
    // Preset to a non-empty value to show that a successful replacement clears the error.
    std::string error = "stale";
    ASSERT_TRUE(ReplaceFileSafely(Utf8ToWide(target), write, verify, &error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(ReadFileBytes(target), Bytes(content));
    EXPECT_TRUE(closeOnExec);
    // The verifier saw the temporary file beside the target, which is gone.
    EXPECT_EQ(std::filesystem::path(WideToUtf8(verified)).parent_path(), dir.path());
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"settings.pin"});
  }
}

TEST(ReplaceFileSafely, ReplacesWhereALinkPoints) {
  TempDir dir;
  WriteFileBytes(dir.path() / "real.pin", Bytes("old"));
  std::filesystem::create_symlink("real.pin", dir.path() / "link.pin");
  // The two-argument form has no verifier and no error output.
  ASSERT_TRUE(ReplaceFileSafely(dir.Wide("link.pin"), Writing("new")));
  // The link itself stays a link; only the file it points to gets the new bytes.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.pin"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "real.pin"), Bytes("new"));
}

TEST(ReplaceFileSafely, FailureLeavesTheOldFile) {
  struct Case {
    const char* name;
    FileWriter write;
    FileVerifier verify;
    std::string target;
    const char* reason;  // part of the reported error
  };
  const FileVerifier refuse = [](const std::u16string&, std::string& error) {
    error = "parse failed";
    return false;
  };
  // The last two targets fail before any content is written: one names a directory, the other lies
  // in a directory that does not exist.
  const Case cases[] = {
      {"writer fails with a reason",
       [](KaBaseFileStream& out, std::string& error) {
         out.Write("partial", 7);
         error = "disk full";
         return false;
       },
       {}, "old.pin", "disk full"},
      {"writer fails silently", [](KaBaseFileStream&, std::string&) { return false; }, {}, "old.pin", "cannot write"},
      {"writer's stream fails",
       [](KaBaseFileStream& out, std::string&) { return out.Seek(0xFFFFFFFF, kSeekEnd) && out.Seek(2, kSeekCurrent); },
       {}, "old.pin", "seek"},
      {"verifier refuses", Writing("new"), refuse, "old.pin", "parse failed"},
      {"verifier refuses silently", Writing("new"), [](const std::u16string&, std::string&) { return false; },
       "old.pin", "does not read back"},
      {"target is a folder", Writing("new"), {}, "folder", "is a folder"},
      {"folder is missing", Writing("new"), {}, "missing/old.pin", "no such file"},
  };
  // Each case gets its own directory holding old.pin and an empty folder, so a failure in one case
  // cannot affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir.path() / "old.pin", Bytes("old content"));
    std::filesystem::create_directory(dir.path() / "folder");
    const auto before = Listing(dir.path());
    std::string error;
    EXPECT_FALSE(ReplaceFileSafely(dir.Wide(c.target), c.write, c.verify, &error));
    // The error is turned into English text and searched for the case's reason as a substring.
    EXPECT_NE(ReasonsInEnglish(error).find(c.reason), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(dir.path() / "old.pin"), Bytes("old content"));
    EXPECT_EQ(Listing(dir.path()), before);
  }
}

TEST(ReplaceFileSafely, RefusesAFileThatAnotherOpenerHolds) {
  TempDir dir;
  WriteFileBytes(dir.path() / "old.pin", Bytes("old"));
  // The holder keeps old.pin open for reading, sharing read access only, for the whole call, which
  // must then refuse with "in use".
  KaIFileStream holder(dir.Wide("old.pin"), kStreamShareRead);
  ASSERT_TRUE(holder.Open());
  std::string error;
  EXPECT_FALSE(ReplaceFileSafely(dir.Wide("old.pin"), Writing("new"), {}, &error));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(dir.path() / "old.pin"), Bytes("old"));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"old.pin"});
}

// The folder grants writing; the file does not, even to its owner. Root may
// write anything, so as root the replacement runs as "nobody".
TEST(ReplaceFileSafely, ReplacesAFileItsOwnerMayNotWrite) {
  TempDir dir;
  const std::string target = dir.Narrow("readonly.pin");
  // Runs in a child process because it may give up root, which cannot be undone in the test
  // process; each failure has its own exit code.
  const auto replace = [&]() -> int {
    constexpr uid_t kNobody = 65534;
    // The directory is handed to nobody first, so the file can still be created there after
    // privileges are dropped; groups and gid are dropped before the uid, because after setuid they
    // can no longer be changed.
    if (::geteuid() == 0 && (::chown(dir.path().c_str(), kNobody, kNobody) != 0 || ::setgroups(0, nullptr) != 0 ||
                             ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      return 10;
    }
    WriteFileBytes(target, Bytes("old"));
    if (::chmod(target.c_str(), 0444) != 0) return 11;
    std::string error;
    if (!ReplaceFileSafely(Utf8ToWide(target), Writing("new"), {}, &error)) {
      std::fprintf(stderr, "replacement failed: %s\n", error.c_str());
      return 1;
    }
    struct stat st {};
    // The replacement must end up with the old mode, 0444, even though it had to be writable while
    // being written.
    if (::stat(target.c_str(), &st) != 0 || (st.st_mode & 07777) != 0444) return 2;
    if (ReadFileBytes(target) != Bytes("new")) return 3;
    return Listing(dir.path()) == std::set<std::string>{"readonly.pin"} ? 0 : 4;
  };
  // The child's exit code is read against the legend in the message below.
  const testing_support::ChildEnd end = testing_support::RunInChild(replace);
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0) << "1 failed, 2 mode, 3 content, 4 leftovers, 10+ setup";
}

TEST(ReplaceFileSafely, TheNextReplacementRemovesWhatKilledOnesLeft) {
  TempDir dir;
  const std::string target = dir.Narrow("data.pin");
  // Large contents make each write take long enough for a kill to land mid-replacement.
  const std::vector<uint8_t> first(200 * 1024, 'a');
  const std::vector<uint8_t> second(300 * 1024, 'b');
  WriteFileBytes(target, first);
  const FileWriter writers[] = {
      [&](KaBaseFileStream& out, std::string&) { return out.Write(first.data(), static_cast<uint32_t>(first.size())); },
      [&](KaBaseFileStream& out, std::string&) { return out.Write(second.data(), static_cast<uint32_t>(second.size())); },
  };
  // Processes that replace the file without pause, each killed after a
  // little while (a different while each time), until one has left files
  // behind. Each one's replacements removed what the ones before left.
  size_t left = 0;
  // Kills at least 10 and at most 100 processes; after the tenth it stops as soon as a kill has
  // left files behind.
  for (int kill = 0; kill < 100 && (kill < 10 || left == 0); ++kill) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child never returns; it alternates the two contents until it is killed.
      for (int i = 0;; ++i) ReplaceFileSafely(Utf8ToWide(target), writers[i % 2]);
    }
    // Each kill waits a different time: kill 0 waits 2000 µs, kill 1 waits 9919 µs, and kill 2
    // waits 2000 + 15838 % 15000 = 2838 µs.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + (kill * 7919) % 15000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::vector<uint8_t> now = ReadFileBytes(target);
    // However the process died, the target holds one whole content, never a mix or a truncation.
    ASSERT_TRUE(now == first || now == second) << "after kill " << kill << ": " << now.size() << " bytes";
    // Leftovers are every name except the target itself.
    left = Listing(dir.path()).size() - 1;
  }
  ASSERT_GT(left, 0u) << "no kill landed in the middle of a replacement";
  // A single further replacement must remove everything the killed processes left.
  ASSERT_TRUE(ReplaceFileSafely(Utf8ToWide(target), writers[0]));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"data.pin"});
  EXPECT_EQ(ReadFileBytes(target), first);
}

}  // namespace
