#include "host/core/ArchiveRegistry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "common/replace/TempFile.h"
#include "common/testing/TestSupport.h"
#include "formats/testing/Fixtures.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using formats_testing::Fixtures;

std::u16string Wide(const fs::path& path) { return path.u16string(); }

// Folder: Arc.vro (an archive), arc.vro (a link to it), ARC.VRO (a copy:
// another file), Other.vro (a hard link to Arc.vro).
class ArchiveRegistryTest : public ::testing::Test {
 protected:
  ArchiveRegistryTest() {
    fs::copy_file(Fixtures::Path("sprites.vro"), dir_.path() / "Arc.vro");
    fs::create_symlink("Arc.vro", dir_.path() / "arc.vro");
    fs::copy_file(Fixtures::Path("sprites.vro"), dir_.path() / "ARC.VRO");
    fs::create_hard_link(dir_.path() / "Arc.vro", dir_.path() / "Other.vro");
  }

  std::u16string Path(const char* name) const { return Wide(dir_.path() / name); }

  testing_support::TempDir dir_;
};

// A registered path is found under its exact text, or under a text that
// differs only in case when both name the same file.
TEST_F(ArchiveRegistryTest, AliasesOnlyTheSameFile) {
  ArchiveRegistry registry;
  uint64_t serial = 0;
  {
    LockedArchive opened = registry.OpenArchive(Path("Arc.vro"));
    ASSERT_TRUE(opened);
    serial = opened.serial();
  }
  struct Case {
    const char* name;
    bool found;
  };
  for (const Case& c : {Case{"Arc.vro", true}, Case{"arc.vro", true}, Case{"ARC.VRO", false}, Case{"Other.vro", false},
                        Case{"aRC.vro", false}}) {
    const LockedArchive archive = registry.GetArchive(Path(c.name));
    EXPECT_EQ(static_cast<bool>(archive), c.found) << c.name;
    if (archive) {
      EXPECT_EQ(archive.serial(), serial);
    }
  }
  // Opening under an alias reuses the registered archive; a distinct file is
  // opened on its own.
  EXPECT_EQ(registry.OpenArchive(Path("arc.vro")).serial(), serial);
  EXPECT_EQ(registry.Count(), 1u);
  const LockedArchive copy = registry.OpenArchive(Path("ARC.VRO"));
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.serial(), serial);
  EXPECT_EQ(registry.Count(), 2u);
}

TEST_F(ArchiveRegistryTest, FailedLookupsHoldNothing) {
  ArchiveRegistry registry;
  const LockedArchive missing = registry.GetArchive(Path("Arc.vro"));
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.shared(), nullptr);
  EXPECT_EQ(missing.serial(), 0u);

  std::string why;
  EXPECT_FALSE(registry.OpenArchive(Wide(Fixtures::Path("not_an_archive.bin")), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(registry.OpenArchive(Path("absent.vro")));
  EXPECT_EQ(registry.Count(), 0u);
}

// Removal forgets the archive; a holder keeps it alive until it lets go.
TEST_F(ArchiveRegistryTest, RemovedArchiveLivesWhileHeld) {
  ArchiveRegistry registry;
  LockedArchive held = registry.OpenArchive(Path("Arc.vro"));
  ASSERT_TRUE(held);
  const std::weak_ptr<Vro> alive = held.shared();
  EXPECT_TRUE(registry.RemoveArchive(Path("arc.vro")));
  EXPECT_FALSE(registry.RemoveArchive(Path("Arc.vro")));
  EXPECT_FALSE(registry.GetArchive(Path("Arc.vro")));
  EXPECT_FALSE(alive.expired());
  EXPECT_FALSE(held->subFiles().empty());
  held.Release();
  EXPECT_TRUE(alive.expired());

  registry.OpenArchive(Path("Arc.vro"));
  registry.OpenArchive(Path("ARC.VRO"));
  EXPECT_TRUE(registry.CloseAllArchives());
  EXPECT_EQ(registry.Count(), 0u);
}

// An archive that stays busy: the lookup fails once the lock's wait is over,
// holding nothing, and the registry lock is held meanwhile, so a lookup of
// another archive waits for it.
TEST_F(ArchiveRegistryTest, BusyArchiveTimesOutUnderTheRegistryLock) {
  constexpr auto kWait = 400ms;
  ArchiveRegistry registry(kWait);
  ASSERT_TRUE(registry.OpenArchive(Path("Arc.vro")));
  ASSERT_TRUE(registry.OpenArchive(Path("ARC.VRO")));
  std::promise<void> held, release;
  std::thread holder([&] {
    LockedArchive archive = registry.GetArchive(Path("Arc.vro"));
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  std::future<LockedArchive> busyLookup =
      std::async(std::launch::async, [&] { return registry.GetArchive(Path("Arc.vro")); });
  // Time for the busy lookup to take the registry lock, even on a loaded machine.
  std::this_thread::sleep_for(kWait / 2);
  const bool other = !!registry.GetArchive(Path("ARC.VRO"));
  const auto otherDone = std::chrono::steady_clock::now() - start;
  const LockedArchive busy = busyLookup.get();
  EXPECT_FALSE(busy);
  EXPECT_EQ(busy.shared(), nullptr);
  EXPECT_TRUE(other);
  EXPECT_GE(otherDone, kWait);
  release.set_value();
  holder.join();
}

// Two threads take turns on one archive: its lock is held by one at a time.
TEST_F(ArchiveRegistryTest, LockedArchivesExcludeEachOther) {
  ArchiveRegistry registry;
  ASSERT_TRUE(registry.OpenArchive(Path("Arc.vro")));
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  auto worker = [&] {
    for (int i = 0; i < 200; ++i) {
      LockedArchive archive = registry.GetArchive(Path("Arc.vro"));
      ASSERT_TRUE(archive);
      if (++inside > 1) overlap = true;
      archive->FindSubFile(u"img/v2_formats.img");
      --inside;
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  EXPECT_FALSE(overlap);
}

// What a rebuild killed half way left beside the file (its temporary file,
// as large as the archive) goes when the file is opened, through a link
// too; the file of a rebuild still under way stays.
TEST_F(ArchiveRegistryTest, OpeningRemovesWhatKilledRebuildsLeft) {
  const auto hidden = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename().string()[0] == '.') names.insert(entry.path().filename().string());
    }
    return names;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TempFile temp;
    if (!temp.Create(Path("Arc.vro"))) ::_exit(2);
    ::kill(::getpid(), SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(hidden().size(), 1u);
  TempFile live;
  ASSERT_TRUE(live.Create(Path("Arc.vro")));

  ArchiveRegistry registry;
  ASSERT_TRUE(registry.OpenArchive(Path("arc.vro")));
  EXPECT_EQ(hidden(), std::set<std::string>{fs::path(live.Path()).filename().string()});
}

}  // namespace
