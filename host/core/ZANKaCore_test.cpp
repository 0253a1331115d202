#include "host/core/ZANKaCore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "formats/testing/Fixtures.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RunCommand;
using testing_support::SourceDir;
using testing_support::TempDir;

// Writes an option file with the independent writer.
void WritePin(const std::filesystem::path& path, uint32_t key, const std::string& entriesJson) {
  const std::string command = "python3 " + (SourceDir() / "tests" / "pinpack" / "pinpack.py").string() + " write '" +
                              path.string() + "' --key " + std::to_string(key) + " --entries '" + entriesJson + "'";
  ASSERT_EQ(RunCommand(command).status, 0) << command;
}

ZANKaCoreSettings InFolder(const TempDir& dir) {
  ZANKaCoreSettings settings;
  settings.programFolder = dir.Wide("");
  return settings;
}

// Launch options come from the hand-off, then "public.pin", never from
// "private.pin"; the page's options only from "private.pin".
TEST(ZANKaCoreTest, OptionLookupPrecedence) {
  TempDir dir;
  WritePin(dir.path() / "public.pin", PinPack::kOptionFileKey, R"([["a", "public a"], ["b", "public b"]])");
  WritePin(dir.path() / "private.pin", PinPack::kOptionFileKey, R"([["a", "private a"], ["c", "private c"]])");
  WritePin(dir.path() / "handoff.pin", PinPack::kManifestKey, R"([["a", "launch a"], ["d", "launch d"]])");
  ZANKaCore core(InFolder(dir));
  const std::vector<uint8_t> handOff = testing_support::ReadFileBytes(dir.path() / "handoff.pin");
  ASSERT_TRUE(core.LoadServerOptions(handOff.data(), static_cast<uint32_t>(handOff.size())));

  struct Case {
    std::u16string_view key;
    std::optional<std::u16string_view> server, page;
  };
  const Case cases[] = {
      {u"a", u"launch a", u"private a"}, {u"b", u"public b", std::nullopt}, {u"c", std::nullopt, u"private c"},
      {u"d", u"launch d", std::nullopt}, {u"A", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
    std::u16string value = u"left over";
    EXPECT_EQ(core.GetServerOption(c.key, value), c.server.has_value());
    EXPECT_EQ(value, c.server.value_or(u""));
    value = u"left over";
    EXPECT_EQ(core.GetOption(c.key, value), c.page.has_value());
    EXPECT_EQ(value, c.page.value_or(u""));
  }
}

TEST(ZANKaCoreTest, AFailedHandOffKeepsTheLaunchOptions) {
  TempDir dir;
  WritePin(dir.path() / "handoff.pin", PinPack::kManifestKey, R"([["k", "v"]])");
  WritePin(dir.path() / "wrong_key.pin", PinPack::kOptionFileKey, R"([["k", "other"]])");
  ZANKaCore core(InFolder(dir));
  const std::vector<uint8_t> good = testing_support::ReadFileBytes(dir.path() / "handoff.pin");
  const std::vector<uint8_t> wrongKey = testing_support::ReadFileBytes(dir.path() / "wrong_key.pin");
  ASSERT_TRUE(core.LoadServerOptions(good.data(), static_cast<uint32_t>(good.size())));
  EXPECT_FALSE(core.LoadServerOptions(good.data(), 0));
  EXPECT_FALSE(core.LoadServerOptions(nullptr, 100));
  EXPECT_FALSE(core.LoadServerOptions(good.data(), 15));
  EXPECT_FALSE(core.LoadServerOptions(wrongKey.data(), static_cast<uint32_t>(wrongKey.size())));
  std::u16string value;
  EXPECT_TRUE(core.GetServerOption(u"k", value));
  EXPECT_EQ(value, u"v");
}

// The page's options reach the disk by SaveOptions or at the core's end, and
// read back with the independent reader; a failed save is reported.
TEST(ZANKaCoreTest, PageOptionsSurviveARestart) {
  TempDir dir;
  {
    ZANKaCore core(InFolder(dir));
    EXPECT_FALSE(core.SetOption(u"", u"x"));
    EXPECT_TRUE(core.SetOption(u"saved", u"1"));
    EXPECT_TRUE(core.SaveOptions());
    EXPECT_TRUE(core.SetOption(u"at exit", u"\u00e9"));
  }
  const testing_support::CommandOutput read =
      RunCommand("python3 " + (SourceDir() / "tests" / "pinpack" / "pinpack.py").string() + " read '" +
                 (dir.path() / "private.pin").string() + "' --key " + std::to_string(PinPack::kOptionFileKey));
  EXPECT_EQ(read.status, 0);
  EXPECT_NE(read.text.find("flags 1"), std::string::npos) << read.text;
  ZANKaCore core(InFolder(dir));
  std::u16string value;
  EXPECT_TRUE(core.GetOption(u"saved", value));
  EXPECT_EQ(value, u"1");
  EXPECT_TRUE(core.GetOption(u"at exit", value));
  EXPECT_EQ(value, u"\u00e9");
  EXPECT_FALSE(core.GetServerOption(u"saved", value));

  ZANKaCoreSettings nowhere;
  nowhere.programFolder = dir.Wide("missing/folder/");
  ZANKaCore homeless(std::move(nowhere));
  homeless.SetOption(u"k", u"v");
  EXPECT_FALSE(homeless.SaveOptions());
  EXPECT_TRUE(homeless.GetOption(u"k", value));
}

// A second instance that changed nothing does not write its old copy back
// at its end over what the first instance saved meanwhile; one that changed
// an option does.
TEST(ZANKaCoreTest, OnlyChangedOptionsAreSavedAtTheEnd) {
  TempDir dir;
  WritePin(dir.path() / "private.pin", PinPack::kOptionFileKey, R"([["k", "old"]])");
  const auto valueAfterRestart = [&](std::u16string_view key) {
    ZANKaCore core(InFolder(dir));
    std::u16string value;
    core.GetOption(key, value);
    return value;
  };
  {
    ZANKaCore second(InFolder(dir));
    EXPECT_TRUE(second.SetOption(u"k", u"old"));  // the value it has
    {
      ZANKaCore first(InFolder(dir));
      EXPECT_TRUE(first.SetOption(u"k", u"new"));
      EXPECT_TRUE(first.SaveOptions());
    }
  }
  EXPECT_EQ(valueAfterRestart(u"k"), u"new");
  {
    ZANKaCore second(InFolder(dir));
    { ZANKaCore(InFolder(dir)).SetOption(u"k", u"first"); }
    EXPECT_TRUE(second.SetOption(u"other", u"second"));
  }
  EXPECT_EQ(valueAfterRestart(u"k"), u"new");  // the one the second instance loaded
  EXPECT_EQ(valueAfterRestart(u"other"), u"second");
}

// The single-instance lock is the last thing the core lets go: a second
// instance that gets it finds no worker of the first running and reads the
// "private.pin" the first saved at its end.
TEST(ZANKaCoreTest, TheInstanceLockGoesLast) {
  TempDir dir, runtime;
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  const ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
  constexpr char16_t kName[] = u"Movra_Mutex_Zan_Carvester";
  auto first = std::make_unique<ZANKaCore>(InFolder(dir));
  NamedLock lock;
  ASSERT_EQ(lock.TryAcquire(kName), NamedLock::Result::kAcquired);
  first->HoldInstanceLock(std::move(lock));
  ASSERT_TRUE(first->SetOption(u"k", u"saved at the end"));
  std::promise<void> finish;
  std::atomic<bool> workerEnded{false};
  ASSERT_TRUE(first->workers().Start([&, finished = finish.get_future().share()] {
    finished.wait();
    workerEnded = true;
    return 0;
  }));
  const WorkThreadManager& workers = first->workers();  // lives until the worker has ended
  std::future<void> gone = std::async(std::launch::async, [&] { first.reset(); });
  while (!workers.IsStopping()) std::this_thread::sleep_for(1ms);

  // The core's end has begun and waits for the worker.
  NamedLock second;
  EXPECT_EQ(second.TryAcquire(kName), NamedLock::Result::kBusy);
  finish.set_value();
  ASSERT_EQ(second.Acquire(kName, 60s), NamedLock::Result::kAcquired);
  EXPECT_TRUE(workerEnded);
  ZANKaCore next(InFolder(dir));
  std::u16string value;
  EXPECT_TRUE(next.GetOption(u"k", value));
  EXPECT_EQ(value, u"saved at the end");
  gone.get();
}

class RecordingSound final : public SoundPort {
 public:
  explicit RecordingSound(std::vector<std::string>& log) : log_(log) {}
  bool Init() override { return Log("init"); }
  bool Play(const std::u16string& path, bool deleteAfter, bool loop) override {
    return Log("play " + std::string(path.begin(), path.end()) + (deleteAfter ? " delete" : "") + (loop ? " loop" : ""));
  }
  bool Stop() override { return Log("stop"); }
  bool IsPlaying() override { return Log("playing?"); }
  bool Shutdown() override { return Log("shutdown"); }
  // What the player would do with a marked file once its sound goes.
  bool WouldDelete(const std::u16string& path) const { return MayDelete(path); }

 private:
  bool Log(std::string line) {
    log_.push_back(std::move(line));
    return true;
  }
  std::vector<std::string>& log_;
};

// The player is set up with the core and shut down first at its end; the
// workers are waited for, so no worker thread outlives the core.
TEST(ZANKaCoreTest, LifecycleOfSoundAndWorkers) {
  TempDir dir;
  std::vector<std::string> log;
  std::atomic<bool> workerDone{false};
  {
    ZANKaCoreSettings settings = InFolder(dir);
    settings.sound = std::make_unique<RecordingSound>(log);
    ZANKaCore core(std::move(settings));
    EXPECT_FALSE(core.PlaySound(nullptr, true, true));
    EXPECT_TRUE(core.PlaySound(u"/a.wav", true, false));
    EXPECT_TRUE(core.IsSoundPlaying());
    EXPECT_TRUE(core.StopSound());
    core.workers().Start([&] {
      std::this_thread::sleep_for(100ms);
      workerDone = true;
      return 0;
    });
  }
  EXPECT_TRUE(workerDone);
  EXPECT_EQ(log, (std::vector<std::string>{"init", "play /a.wav delete", "playing?", "stop", "shutdown"}));

  ZANKaCore silent(InFolder(dir));
  EXPECT_FALSE(silent.PlaySound(u"/a.wav", false, false));
  EXPECT_TRUE(silent.StopSound());
  EXPECT_FALSE(silent.IsSoundPlaying());
}

// The file of an open archive is never deleted after playing: marking it is
// refused, and a marked file that has been opened as an archive since is
// kept when its sound goes (the player asks the core). A link to it may go.
TEST(ZANKaCoreTest, OpenArchivesAreNotDeletedAfterPlaying) {
  TempDir dir;
  const std::filesystem::path archive = dir.path() / "a.vro";
  std::filesystem::copy_file(formats_testing::Fixtures::Path("sprites.vro"), archive);
  std::filesystem::create_symlink(archive, dir.path() / "link.vro");
  std::vector<std::string> log;
  ZANKaCoreSettings settings = InFolder(dir);
  auto sound = std::make_unique<RecordingSound>(log);
  const RecordingSound& player = *sound;
  settings.sound = std::move(sound);
  ZANKaCore core(std::move(settings));
  EXPECT_TRUE(player.WouldDelete(archive.u16string()));
  ASSERT_TRUE(core.archives().OpenArchive(archive.u16string()));

  EXPECT_FALSE(core.PlaySound(archive.u16string().c_str(), true, false));
  EXPECT_TRUE(core.PlaySound(archive.u16string().c_str(), false, false));
  EXPECT_FALSE(player.WouldDelete(archive.u16string()));
  EXPECT_TRUE(player.WouldDelete(dir.Wide("link.vro")));
  EXPECT_TRUE(player.WouldDelete(dir.Wide("other.wav")));
  EXPECT_EQ(log, (std::vector<std::string>{"init", "play " + archive.string()}));
}

}  // namespace
