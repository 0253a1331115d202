#include "host/core/ArchiveRegistry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "common/path/ConfinedFolder.h"
#include "common/reason/Reason.h"
#include "common/replace/ReplaceFileSafely.h"
#include "common/replace/TempFile.h"
#include "common/testing/TestSupport.h"
#include "host/core/ArchiveHolder.h"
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

// Holds archive of registry on a thread of its own as holder until the
// object goes.
class HoldingThread {
 public:
  HoldingThread(ArchiveRegistry& registry, std::u16string archive, ArchiveHolder holder)
      : thread_([&registry, archive, holder, this] {
          const ArchiveHolderScope scope(holder);
          LockedArchive held = registry.GetArchive(archive);
          held_.set_value(static_cast<bool>(held));
          release_.get_future().wait();
        }) {
    EXPECT_TRUE(held_.get_future().get());
  }
  ~HoldingThread() {
    Release();
    thread_.join();
  }
  void Release() {
    if (!released_.exchange(true)) release_.set_value();
  }

 private:
  std::promise<bool> held_;
  std::promise<void> release_;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

// A lookup as holder on a thread of its own: what came of it and how long
// it took.
struct TimedLookup {
  ArchiveLookup lookup = ArchiveLookup::kNotOpen;
  std::chrono::steady_clock::duration took{};
};
std::future<TimedLookup> LookUp(ArchiveRegistry& registry, std::u16string archive, ArchiveHolder holder) {
  return std::async(std::launch::async, [&registry, archive, holder] {
    const ArchiveHolderScope scope(holder);
    TimedLookup timed;
    const auto start = std::chrono::steady_clock::now();
    LockedArchive taken = registry.GetArchive(archive, &timed.lookup);
    timed.took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(static_cast<bool>(taken), timed.lookup == ArchiveLookup::kTaken);
    return timed;
  });
}

// Who waits for a busy archive: a worker's hold makes it busy at once for
// the page and for a worker the page waits for (it may be waiting for the
// page itself); a worker waits for it. Every other hold is short and waited
// for by everybody.
TEST_F(ArchiveRegistryTest, OnlyWorkersWaitForAWorkersHold) {
  constexpr auto kWait = 5000ms;  // far beyond "at once", so the two never mix up
  constexpr auto kHold = 200ms;
  ArchiveRegistry registry(kWait);
  ASSERT_TRUE(registry.OpenArchive(Path("Arc.vro")));
  using H = ArchiveHolder;
  struct Case {
    H holder, asker;
    bool waits;
  };
  const Case cases[] = {
      {H::kPage, H::kPage, true},         {H::kPage, H::kPageWorker, true},        {H::kPage, H::kWorker, true},
      {H::kWorker, H::kPage, false},      {H::kWorker, H::kPageWorker, false},     {H::kWorker, H::kWorker, true},
      {H::kPageWorker, H::kPage, false},  {H::kPageWorker, H::kPageWorker, false}, {H::kPageWorker, H::kWorker, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "holder " << int(c.holder) << ", asker " << int(c.asker));
    HoldingThread holding(registry, Path("Arc.vro"), c.holder);
    std::future<TimedLookup> asked = LookUp(registry, Path("Arc.vro"), c.asker);
    if (c.waits) {
      // Still waiting a while later; once let go, it gets the archive.
      EXPECT_EQ(asked.wait_for(kHold), std::future_status::timeout);
      holding.Release();
    }
    const TimedLookup timed = asked.get();
    EXPECT_EQ(timed.lookup, c.waits ? ArchiveLookup::kTaken : ArchiveLookup::kBusy);
    EXPECT_LT(timed.took, kWait / 2);
  }
  // Every hold has ended, the workers' too: the page takes the archive at once.
  const LockedArchive free = registry.GetArchive(Path("Arc.vro"));
  EXPECT_TRUE(free);
}

// A worker that holds an archive takes it again, although a worker holds it.
TEST_F(ArchiveRegistryTest, AWorkerTakesItsOwnArchiveAgain) {
  ArchiveRegistry registry;
  const ArchiveHolderScope scope(ArchiveHolder::kPageWorker);
  const LockedArchive first = registry.OpenArchive(Path("Arc.vro"));
  ASSERT_TRUE(first);
  ArchiveLookup lookup = ArchiveLookup::kNotOpen;
  EXPECT_TRUE(registry.GetArchive(Path("Arc.vro"), &lookup));
  EXPECT_EQ(lookup, ArchiveLookup::kTaken);
  EXPECT_TRUE(registry.OpenArchive(Path("Arc.vro")));
}

// A lookup that waits for a busy archive holds up nobody else: other
// archives, the registry's paths and its changes answer at once meanwhile;
// the lookup gives up after the lock's wait, holding nothing.
TEST_F(ArchiveRegistryTest, AWaitForOneArchiveHoldsUpNoOther) {
  constexpr auto kWait = 1000ms;
  ArchiveRegistry registry(kWait);
  ASSERT_TRUE(registry.OpenArchive(Path("Arc.vro")));
  ASSERT_TRUE(registry.OpenArchive(Path("ARC.VRO")));
  HoldingThread holding(registry, Path("Arc.vro"), ArchiveHolder::kPage);
  std::future<TimedLookup> waiting = LookUp(registry, Path("Arc.vro"), ArchiveHolder::kWorker);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(registry.GetArchive(Path("ARC.VRO")));
  EXPECT_EQ(registry.Paths().size(), 2u);
  EXPECT_TRUE(registry.RemoveArchive(Path("ARC.VRO")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kWait / 2);
  const TimedLookup timed = waiting.get();
  EXPECT_EQ(timed.lookup, ArchiveLookup::kBusy);
  EXPECT_GE(timed.took, kWait);
  ArchiveLookup missing = ArchiveLookup::kTaken;
  EXPECT_FALSE(registry.GetArchive(Path("ARC.VRO"), &missing));
  EXPECT_EQ(missing, ArchiveLookup::kNotOpen);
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

// A file named like a rebuild's leftover that is itself open as an archive
// holds only the archive's lock: opening the archive beside it keeps it.
TEST_F(ArchiveRegistryTest, OpeningKeepsALeftoverNameOpenAsAnArchive) {
  const fs::path named = dir_.path() / ".Arc.vro.0pened00.tmp";
  fs::copy_file(Fixtures::Path("sprites.vro"), named);
  ArchiveRegistry registry;
  ASSERT_TRUE(registry.OpenArchive(Wide(named)));
  ASSERT_TRUE(registry.OpenArchive(Path("Arc.vro")));
  EXPECT_TRUE(fs::exists(named));
  EXPECT_TRUE(registry.GetArchive(Wide(named)));
}

// A task writes its file while the page opens an archive at the file's
// destination: when the task puts its file in place, the archive's file is
// refused as a destination, and stays as it was.
TEST_F(ArchiveRegistryTest, NoTaskReplacesAnArchiveOpenedWhileItWrote) {
  const std::vector<uint8_t> before = testing_support::ReadFileBytes(dir_.path() / "ARC.VRO");
  struct Placement {
    const char* name;
    // Writes a file for the destination, runs meanwhile, then puts the file in place.
    std::function<bool(const std::function<void()>& meanwhile, std::string& error)> run;
  };
  const std::u16string folder = Wide(dir_.path());
  const Placement placements[] = {
      {"extraction's output file",
       [&](const std::function<void()>& meanwhile, std::string& error) {
         ConfinedFolder root;
         ConfinedOutputFile file;
         if (!root.Open(folder, error) || !file.Create(root, {folder, u"ARC.VRO"}, error)) return false;
         meanwhile();
         return file.Commit(error);
       }},
      {"a safe replacement (copy, download, unpacking)",
       [&](const std::function<void()>& meanwhile, std::string& error) {
         TempFile temp;
         if (!temp.Create(Path("ARC.VRO"))) return false;
         meanwhile();
         return InstallTempFile(temp, Path("ARC.VRO"), error);
       }},
  };
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.name);
    ArchiveRegistry registry;
    std::string error;
    EXPECT_FALSE(p.run([&] { ASSERT_TRUE(registry.OpenArchive(Path("ARC.VRO"))); }, error));
    EXPECT_EQ(ReasonsInEnglish(error),
              fs::path(dir_.path() / "ARC.VRO").string() + " is an archive open in the program");
    EXPECT_EQ(testing_support::ReadFileBytes(dir_.path() / "ARC.VRO"), before);
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
  }
}

}  // namespace
