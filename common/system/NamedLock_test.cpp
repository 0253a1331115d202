/*
 * Tests NamedLock, a lock by name shared among processes, with its lock files placed under
 * XDG_RUNTIME_DIR, which the fixture points at a fresh temporary folder for each test. InChild
 * forks so that a second process can try the same names, and SpawnProcess checks what a started
 * program inherits or is handed. The tests cover holding and releasing, a holder killed outright,
 * waiting with a timeout, handing a lock to a child through kPassedFd, and how names become file
 * names.
 */
#include "common/system/NamedLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "common/system/Process.h"
#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"

namespace {

using testing_support::TempDir;
using Result = NamedLock::Result;

// Runs body in a forked child and returns its exit code (128 + signal when
// a signal ended it).
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  // The child leaves through _exit with the body's result, so no exit handlers or test framework
  // teardown run in the forked copy.
  if (pid == 0) ::_exit(body());
  return WaitProcess(pid);
}

class NamedLockTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Declared after dir_, so the folder already exists when env_ is built from its path, and every
  // lock file of the test lands in it.
  ScopedEnv env_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
};

TEST_F(NamedLockTest, OneHolderPerNameUntilReleased) {
  NamedLock first, second, other;
  ASSERT_EQ(first.TryAcquire(u"Movra_Mutex_Zan_Carvester"), Result::kAcquired) << first.LastError();
  EXPECT_TRUE(first.IsHeld());
  // A second object in the same process is refused, so holding belongs to the lock object, not to
  // the process.
  EXPECT_EQ(second.TryAcquire(u"Movra_Mutex_Zan_Carvester"), Result::kBusy);
  EXPECT_FALSE(second.IsHeld());
  EXPECT_EQ(other.TryAcquire(u"Movra_Mutex_Launcher"), Result::kAcquired);
  // The forked child's own attempt is also kBusy; the enum value travels back as its exit code.
  EXPECT_EQ(InChild([] { return static_cast<int>(NamedLock().TryAcquire(u"Movra_Mutex_Zan_Carvester")); }),
            static_cast<int>(Result::kBusy));
  first.Release();
  EXPECT_EQ(second.TryAcquire(u"Movra_Mutex_Zan_Carvester"), Result::kAcquired);
  // The lock file stays on disk after Release; only the hold on it is given up.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "Movra_Mutex_Zan_Carvester.lock"));
}

TEST_F(NamedLockTest, ACrashedHolderReleasesTheLock) {
  EXPECT_EQ(InChild([] {
              NamedLock lock;
              if (lock.TryAcquire(u"crash") != Result::kAcquired) return 1;
              ::raise(SIGKILL);
              return 2;
            }),
            128 + SIGKILL);
  // Acquiring works as soon as the killed child is reaped, though no Release ever ran for its
  // lock.
  NamedLock lock;
  EXPECT_EQ(lock.TryAcquire(u"crash"), Result::kAcquired);
}

TEST_F(NamedLockTest, AStartedChildDoesNotInheritTheLock) {
  NamedLock lock;
  ASSERT_EQ(lock.TryAcquire(u"inherit"), Result::kAcquired);
  // Without passedFd the child gets none of our descriptors, so after the Release below another
  // object takes the lock while the child is still sleeping.
  const pid_t child = SpawnProcess(u"/bin/sh", {u"-c", u"sleep 0.5"});
  ASSERT_GT(child, 0);
  lock.Release();
  NamedLock again;
  EXPECT_EQ(again.TryAcquire(u"inherit"), Result::kAcquired);
  EXPECT_EQ(WaitProcess(child), 0);
}

TEST_F(NamedLockTest, AcquireWaitsForTheHolderUpToATimeout) {
  using namespace std::chrono_literals;
  NamedLock holder, waiter;
  ASSERT_EQ(holder.TryAcquire(u"wait"), Result::kAcquired);
  // The holder still has it, so a 50 ms wait ends in kBusy; the thread below releases after 100
  // ms, well inside the 10 s wait.
  EXPECT_EQ(waiter.Acquire(u"wait", 50ms), Result::kBusy);
  std::thread release([&] {
    std::this_thread::sleep_for(100ms);
    holder.Release();
  });
  EXPECT_EQ(waiter.Acquire(u"wait", 10s), Result::kAcquired);
  release.join();
}

// A lock handed on to a started child stays held, without a gap, until the
// child lets it go; the child takes it over only when the descriptor it was
// given is that lock's.
TEST_F(NamedLockTest, ALockHandedOnPassesToTheChild) {
  NamedLock lock;
  ASSERT_EQ(lock.TryAcquire(u"stage"), Result::kAcquired);
  const pid_t child = SpawnProcess(u"/bin/sh", {u"-c", u"sleep 0.5"}, nullptr, lock.Descriptor());
  ASSERT_GT(child, 0);
  // The child got the descriptor as kPassedFd, so the lock stays held through this Release until
  // the child exits.
  lock.Release();
  NamedLock other;
  EXPECT_EQ(other.TryAcquire(u"stage"), Result::kBusy) << "the child holds it";
  EXPECT_EQ(WaitProcess(child), 0);
  EXPECT_EQ(other.TryAcquire(u"stage"), Result::kAcquired);

  const int handed = other.Descriptor();
  EXPECT_EQ(InChild([handed] {
              // Puts the descriptor of other's lock at kPassedFd, where a started child would find
              // it.
              if (::dup2(handed, kPassedFd) != kPassedFd) return 1;
              NamedLock taken, wrongName;
              if (wrongName.TakeHandedOn(u"another")) return 2;
              if (!taken.TakeHandedOn(u"stage") || taken.Descriptor() != kPassedFd) return 3;
              if ((::fcntl(kPassedFd, F_GETFD) & FD_CLOEXEC) == 0) return 4;  // not passed on any further
              return 0;
            }),
            0);
  EXPECT_EQ(InChild([] {
              // An unrelated file sits at kPassedFd here, so TakeHandedOn must turn it down.
              const int fd = ::open("/dev/null", O_RDONLY);
              if (::dup2(fd, kPassedFd) != kPassedFd) return 1;
              NamedLock taken;
              if (taken.TakeHandedOn(u"stage")) return 2;
              return ::fcntl(kPassedFd, F_GETFD) >= 0 ? 0 : 3;  // someone else's descriptor stays open
            }),
            0);
}

TEST_F(NamedLockTest, NamesBecomeOneSafeFileName) {
  // '/' and ':' are percent-escaped, so any name maps to one file in the folder; ".." stays as
  // dots and only gains ".lock".
  EXPECT_EQ(NamedLock::FileName(u"Movra/File:1"), "Movra%2FFile%3A1.lock");
  EXPECT_EQ(NamedLock::FileName(u".."), "...lock");
  EXPECT_EQ(NamedLock::FileName(u"\u4e2d"), "%E4%B8%AD.lock");
  NamedLock lock;
  EXPECT_EQ(lock.TryAcquire(u"a/../../b"), Result::kAcquired);
  // The path-like name becomes a single file in the folder, not a path outside it.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "a%2F..%2F..%2Fb.lock"));
  EXPECT_EQ(lock.TryAcquire(u""), Result::kFailed);
  // 100 slashes escape to 300 characters, plus ".lock" 305 in all, which is refused as too long;
  // the empty name before it is refused too, and neither leaves the lock held.
  EXPECT_EQ(lock.TryAcquire(std::u16string(100, u'/')), Result::kFailed);
  EXPECT_NE(lock.LastError().find("too long"), std::string::npos);
  EXPECT_FALSE(lock.IsHeld());
}

}  // namespace
