#include "common/replace/StrayFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "common/replace/ReplaceTestSupport.h"
#include "common/system/UniqueFd.h"
#include "common/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using replace_test::Bytes;
using replace_test::Listing;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Locks the file at path with lock in a child process, which holds it
// until the object goes.
class OtherProcessLock {
 public:
  OtherProcessLock(const std::filesystem::path& path, const std::function<bool(int fd)>& lock) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      const char held = fd >= 0 && lock(fd) ? 'y' : 'n';
      [[maybe_unused]] const ssize_t told = ::write(ready[1], &held, 1);
      char end;
      [[maybe_unused]] const ssize_t ended = ::read(done[0], &end, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    done_ = UniqueFd(done[1]);
    char held = 'n';
    held_ = ::read(ready[0], &held, 1) == 1 && held == 'y';
    ::close(ready[0]);
  }
  ~OtherProcessLock() {
    done_.Reset();
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  bool Held() const { return held_; }

 private:
  pid_t child_ = -1;
  UniqueFd done_;
  bool held_ = false;
};

bool RecordLock(int fd, int command, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_len = 1;
  return ::fcntl(fd, command, &range) == 0;
}

// Files named like a dead replacement's leftovers stay while anyone may use
// them: locked in any way by another process, or open in this program.
TEST(StrayFiles, FilesInUseStay) {
  struct Case {
    const char* name;
    std::function<bool(int fd)> lock;
  };
  const Case locks[] = {
      {"flock, shared (an archive open in another instance)", [](int fd) { return ::flock(fd, LOCK_SH) == 0; }},
      {"flock, exclusive", [](int fd) { return ::flock(fd, LOCK_EX) == 0; }},
      {"POSIX record lock", [](int fd) { return RecordLock(fd, F_SETLK, F_RDLCK); }},
      {"open-file-description lock", [](int fd) { return RecordLock(fd, F_OFD_SETLK, F_WRLCK); }},
  };
  for (const Case& c : locks) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir.path() / "x.vro", Bytes("archive"));
    const std::string leftover = ".x.vro.k1ll3d00.tmp";
    const std::string locked = ".x.vro.l0cked00.tmp";
    WriteFileBytes(dir.path() / leftover, Bytes("dead"));
    WriteFileBytes(dir.path() / locked, Bytes("in use"));
    OtherProcessLock holder(dir.path() / locked, c.lock);
    ASSERT_TRUE(holder.Held());
    RemoveStrayFiles((dir.path() / "x.vro").string());
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"x.vro", locked}));
  }
  {
    SCOPED_TRACE("open in this program");
    TempDir dir;
    WriteFileBytes(dir.path() / "x.vro", Bytes("archive"));
    const std::string open = ".x.vro.0pen0000.bak";
    WriteFileBytes(dir.path() / open, Bytes("in use"));
    const UniqueFd fd(::open((dir.path() / open).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    RemoveStrayFiles((dir.path() / "x.vro").string());
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"x.vro", open}));
  }
}

// A live replacement in another process keeps its files by their mark
// alone, no descriptor of this program open on them: its temporary file, and
// its backup that is a second name of the target, which without the mark
// would look like a dead replacement's (removing a second name takes nothing
// away), as the unmarked one of another file beside it does.
TEST(StrayFiles, FilesMarkedByAnotherProcessStay) {
  for (const char* live : {".x.vro.l1vel1ve.tmp", ".x.vro.l1vel1ve.bak"}) {
    SCOPED_TRACE(live);
    TempDir dir;
    for (const char* name : {"x.vro", "y.vro"}) WriteFileBytes(dir.path() / name, Bytes("archive"));
    if (std::string_view(live).ends_with(".bak")) {
      fs::create_hard_link(dir.path() / "x.vro", dir.path() / live);
    } else {
      WriteFileBytes(dir.path() / live, Bytes("being written"));
    }
    fs::create_hard_link(dir.path() / "y.vro", dir.path() / ".y.vro.d1edd1ed.bak");
    OtherProcessLock marker(dir.path() / live, [](int fd) { return MarkInUse(fd); });
    ASSERT_TRUE(marker.Held());
    const UniqueFd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    RemoveStrayFilesIn(folder.Get(), {"x.vro", "y.vro"});
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"x.vro", "y.vro", live}));
  }
}

// The leftovers of several files of one folder go at one reading of it; a
// marked file, a link of a leftover's name and what it leads to, a backup
// whose file is missing and names that only look alike stay.
TEST(StrayFiles, RemovesTheLeftoversOfSeveralFilesOfAFolder) {
  TempDir dir;
  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  for (const char* name : {"a.bin", "b.bin"}) WriteFileBytes(folder / name, Bytes("file"));
  const std::set<std::string> dead = {".a.bin.k3j9x0aa.tmp", ".a.bin.0000zzzz.bak", ".b.bin.abcdefgh.tmp"};
  const std::set<std::string> kept = {"a.bin", "b.bin", ".a.bin.livelive.tmp", ".c.bin.ccccdddd.bak",
                                      ".b.bin.linklink.tmp", ".b.bin.k3j9x0a.tmp", ".other.k3j9x0aa.tmp"};
  for (const std::string& name : dead) WriteFileBytes(folder / name, Bytes("dead"));
  for (const char* name : {".a.bin.livelive.tmp", ".c.bin.ccccdddd.bak", ".b.bin.k3j9x0a.tmp", ".other.k3j9x0aa.tmp"})
    WriteFileBytes(folder / name, Bytes("other"));
  WriteFileBytes(dir.path() / "elsewhere.tmp", Bytes("not in the folder"));
  fs::create_symlink(dir.path() / "elsewhere.tmp", folder / ".b.bin.linklink.tmp");
  const UniqueFd live(::open((folder / ".a.bin.livelive.tmp").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(MarkInUse(live.Get()));

  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  RemoveStrayFilesIn(fd.Get(), {"a.bin", "b.bin", "c.bin"});
  EXPECT_EQ(Listing(folder), kept);
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere.tmp"));
}

TEST(StrayFiles, AMarkCountsOnlyThroughAnotherDescriptor) {
  TempDir dir;
  WriteFileBytes(dir.path() / "file", Bytes("x"));
  const UniqueFd first(::open((dir.path() / "file").c_str(), O_RDONLY | O_CLOEXEC));
  const UniqueFd second(::open((dir.path() / "file").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(IsMarkedElsewhere(first.Get()));
  ASSERT_TRUE(MarkInUse(first.Get()));
  EXPECT_FALSE(IsMarkedElsewhere(first.Get())) << "its own mark";
  EXPECT_TRUE(IsMarkedElsewhere(second.Get()));
}

}  // namespace
