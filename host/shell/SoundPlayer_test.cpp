#include "host/shell/SoundChannel.h"
#include "host/shell/SoundPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

// Makes a short sine sound with sox: 22050 Hz mono, so that playing it needs
// both a rate and a channel conversion, at half of full scale.
std::string MakeSine(const TempDir& dir, const std::string& name, double seconds) {
  std::string path = dir.Narrow(name);
  auto result = RunCommand("sox -n -r 22050 -c 1 '" + path + "' synth " + std::to_string(seconds) +
                           " sine 440 vol 0.5 2>&1");
  EXPECT_EQ(result.status, 0) << result.text;
  return path;
}

bool WaitUntilQuiet(const SoundChannel& channel, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (channel.IsPlaying()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

float PeakOfRawFloats(const std::filesystem::path& path) {
  auto bytes = testing_support::ReadFileBytes(path);
  float peak = 0;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    float sample;
    std::memcpy(&sample, bytes.data() + i, 4);
    peak = std::max(peak, std::fabs(sample));
  }
  return peak;
}

}  // namespace

// SDL's disk driver writes what the device would play into a file: the sound
// arrives there decoded, converted and at the volume of 0.8.
TEST(SoundChannelTest, PlaysWavAndOggToTheEndAtItsVolume) {
  for (std::string name : {"tone.wav", "tone.ogg"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    std::string sound = MakeSine(dir, name, 0.25);
    std::string output = dir.Narrow("out.raw");
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", output.c_str());
    {
      SoundChannel channel;
      ASSERT_TRUE(channel.Init()) << channel.LastError();
      EXPECT_EQ(channel.DriverName(), "disk");
      ASSERT_TRUE(channel.Play(sound, false)) << channel.LastError();
      EXPECT_TRUE(channel.IsPlaying());
      EXPECT_TRUE(WaitUntilQuiet(channel, std::chrono::seconds(5)));
    }
    float peak = PeakOfRawFloats(output);
    EXPECT_GT(peak, 0.5f * SoundChannel::kVolume * 0.9f);
    EXPECT_LT(peak, 0.5f * SoundChannel::kVolume * 1.1f);
  }
}

TEST(SoundChannelTest, LoopsUntilStoppedAndANewSoundReplacesTheOld) {
  TempDir dir;
  std::string sound = MakeSine(dir, "short.wav", 0.05);
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  SoundChannel channel;
  ASSERT_TRUE(channel.Init()) << channel.LastError();
  ASSERT_TRUE(channel.Play(sound, true));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(channel.IsPlaying());
  channel.Stop();
  EXPECT_FALSE(channel.IsPlaying());

  ASSERT_TRUE(channel.Play(sound, true));
  ASSERT_TRUE(channel.Play(sound, false));
  EXPECT_TRUE(WaitUntilQuiet(channel, std::chrono::seconds(3)));
}

TEST(SoundChannelTest, FailuresLeaveNothingPlaying) {
  TempDir dir;
  std::string sound = MakeSine(dir, "tone.wav", 0.5);
  testing_support::WriteFileBytes(dir.path() / "noise.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  SoundChannel channel;
  channel.Stop();  // nothing to stop
  EXPECT_FALSE(channel.Play(sound, false)) << "no device before Init";
  ASSERT_TRUE(channel.Init());
  ASSERT_TRUE(channel.Play(sound, true));
  for (std::string bad : {dir.Narrow("missing.wav"), dir.Narrow("noise.wav")}) {
    EXPECT_FALSE(channel.Play(bad, false)) << bad;
    EXPECT_FALSE(channel.LastError().empty());
    EXPECT_FALSE(channel.IsPlaying());
  }
}

// With a driver that cannot start, the channel falls back to the dummy
// driver instead of going without sound.
TEST(SoundChannelTest, FallsBackToTheDummyDriver) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  SoundChannel channel;
  ASSERT_TRUE(channel.Init()) << channel.LastError();
  EXPECT_EQ(channel.DriverName(), "dummy");
}

// Files marked "delete after" go once their sound is stopped, replaced or
// shut down, and also after a failed start; unmarked files stay.
TEST(SoundPlayerTest, DeletesMarkedFilesWhenTheSoundGoes) {
  TempDir dir;
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  auto sound = [&dir](const std::string& name) {
    MakeSine(dir, name, 0.5);
    return dir.Wide(name);
  };
  auto exists = [](const std::u16string& path) { return std::filesystem::exists(WideToUtf8(path)); };
  SoundPlayer player;
  ASSERT_TRUE(player.Init());
  EXPECT_TRUE(player.Stop()) << "nothing to stop";

  const std::u16string kept = sound("kept.wav"), stopped = sound("stopped.wav"), replaced = sound("replaced.wav"),
                       last = sound("last.wav"), broken = dir.Wide("broken.wav");
  testing_support::WriteFileBytes(dir.path() / "broken.wav", {1, 2, 3});

  ASSERT_TRUE(player.Play(kept, false, false));
  ASSERT_TRUE(player.Play(stopped, true, true));
  EXPECT_TRUE(exists(kept));
  EXPECT_TRUE(player.Stop());
  EXPECT_FALSE(exists(stopped));

  ASSERT_TRUE(player.Play(replaced, true, false));
  EXPECT_FALSE(player.Play(broken, true, false));
  EXPECT_FALSE(exists(replaced));
  EXPECT_TRUE(exists(broken));
  ASSERT_TRUE(player.Play(last, true, false));
  EXPECT_FALSE(exists(broken));
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_TRUE(player.Shutdown());
  EXPECT_FALSE(exists(last));
  EXPECT_TRUE(exists(kept));
}

// A marked file that the core keeps when its sound goes (an archive open in
// the program) stays, whether the sound is stopped, replaced or shut down,
// also after a failed start.
TEST(SoundPlayerTest, KeepsTheFilesTheCoreKeeps) {
  TempDir dir;
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  const std::u16string held = dir.Wide("held.vro"), other = dir.Wide("other.vro");
  testing_support::WriteFileBytes(dir.path() / "held.vro", {1, 2, 3});
  testing_support::WriteFileBytes(dir.path() / "other.vro", {1, 2, 3});
  SoundPlayer player;
  player.KeepFilesWhere([&](const std::u16string& path) { return path == held; });
  ASSERT_TRUE(player.Init());
  for (const auto& end : std::vector<std::function<void()>>{[&] { player.Stop(); },
                                                           [&] { player.Play(dir.Wide("none.wav"), false, false); },
                                                           [&] { player.Shutdown(); }}) {
    EXPECT_FALSE(player.Play(held, true, false));
    end();
    EXPECT_TRUE(std::filesystem::exists(WideToUtf8(held)));
  }
  EXPECT_FALSE(player.Play(other, true, false));
  player.Stop();
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(other)));
}
