/*
 * Calls the program's own functions by name through the page-call harness, as the page would, and
 * checks both the answers and their effects on the fake desktop, the core and the recording sound
 * player. The options test writes a public.pin beforehand with the pinpack script, and then builds
 * a new core on the same folder to check that saved options were written out.
 */
#include "host/api/AppFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/testing/ScopedEnv.h"
#include "host/api/PageCallHarness.h"

namespace {

using namespace page_calls;
using testing_support::RunCommand;
using testing_support::SourceDir;
using testing_support::TempDir;

// Runs the pinpack script to write public.pin with the single entry server = "from public.pin"
// under the option-file key; a nonzero exit status fails the test and prints the command.
void WritePublicPin(const TempDir& folder) {
  const std::string command = "python3 " + (SourceDir() / "tests" / "pinpack" / "pinpack.py").string() + " write '" +
                              folder.Narrow("public.pin") + "' --key " + std::to_string(PinPack::kOptionFileKey) +
                              R"( --entries '[["server", "from public.pin"]]')";
  ASSERT_EQ(RunCommand(command).status, 0) << command;
}

TEST(AppFunctionsTest, VersionQuitAndReady) {
  Harness page;
  // version ignores its arguments: with none, and with three of awkward kinds, it answers 320.
  for (const auto& args : std::vector<std::vector<ScriptValue>>{{}, {Text(u"x"), Null(), Big()}}) {
    EXPECT_EQ(page.Value(u"version", args), Int(320));
  }
  EXPECT_EQ(page.Value(u"quit", {}), Bool(true));
  EXPECT_EQ(page.desktop().actions, std::vector<TitleAction>{TitleAction::kQuit});
  // With no window, quit answers false and records no action, so the count stays at 1.
  page.desktop().hasWindow = false;
  EXPECT_EQ(page.Value(u"quit", {}), Bool(false));
  EXPECT_EQ(page.desktop().actions.size(), 1u);

  EXPECT_FALSE(page.core().IsPageReady());
  EXPECT_EQ(page.Value(u"clientReady", {}), Bool(true));
  EXPECT_TRUE(page.core().IsPageReady());
}

TEST(AppFunctionsTest, LanguageFromTheLocale) {
  Harness page;
  // The locale is set through LC_ALL; "C" gives 0x0409, the same as en_US.
  const std::pair<const char*, int32_t> cases[] = {{"zh_CN.UTF-8", 0x0804}, {"en_US.UTF-8", 0x0409}, {"C", 0x0409}};
  for (const auto& [locale, id] : cases) {
    ScopedEnv all("LC_ALL", locale);
    EXPECT_EQ(page.Value(u"LCID", {}), Int(id)) << locale;
  }
}

// Keys and values of any kind are read as the page writes them; the page's
// options live in "private.pin" only, the launch options in "public.pin".
TEST(AppFunctionsTest, OptionsOfThePageAndOfTheLaunch) {
  Harness page(WritePublicPin);
  // "server" exists only in public.pin, so getOption, which reads the page's options, finds
  // nothing while serverOption finds it.
  EXPECT_EQ(page.Value(u"getOption", {Text(u"server")}), Undefined());
  EXPECT_EQ(page.Value(u"serverOption", {Text(u"server")}), Text(u"from public.pin"));
  EXPECT_EQ(page.Value(u"serverOption", {Text(u"missing")}), Undefined());

  // A value is stored as its text, so Big() is kept as "3000000000". An array is stored with
  // commas between its elements ("1,b"), and a null key becomes "null". An empty key is refused,
  // and a call with no value is not handled at all.
  EXPECT_EQ(page.Value(u"setOption", {Int(5), Big()}), Bool(true));
  EXPECT_EQ(page.Value(u"getOption", {Text(u"5")}), Text(u"3000000000"));
  EXPECT_EQ(page.Value(u"setOption", {Null(), List({Int(1), Text(u"b")})}), Bool(true));
  EXPECT_EQ(page.Value(u"getOption", {Text(u"null")}), Text(u"1,b"));
  EXPECT_EQ(page.Value(u"setOption", {Text(u""), Text(u"v")}), Bool(false));
  EXPECT_FALSE(page.Call(u"setOption", {Text(u"only a key")}).handled);

  EXPECT_EQ(page.Value(u"saveOption", {}), Bool(true));
  // A fresh core on the same folder reads the option back, which proves that saveOption wrote it
  // out.
  ZANKaCoreSettings settings;
  settings.programFolder = page.folder().Wide("");
  ZANKaCore reloaded(std::move(settings));
  std::u16string value;
  EXPECT_TRUE(reloaded.GetOption(u"5", value));
  EXPECT_EQ(value, u"3000000000");
}

// The option words are looked for as written, after a ',' is put behind.
TEST(AppFunctionsTest, SoundOptions) {
  Harness page;
  struct Case {
    std::vector<ScriptValue> args;
    bool played, deleteAfter, loop;
  };
  // Matching is case-sensitive, so "loop" sets nothing. A second argument that is not text, or
  // none at all, sets no flags, and a path that is not text is neither played nor recorded.
  const Case cases[] = {
      {{Text(u"/tmp/a.wav"), Text(u"LOOP,AUTOREMOVE")}, true, true, true},
      {{Text(u"/tmp/a.wav"), Text(u"AUTOREMOVE")}, true, true, false},
      {{Text(u"/tmp/a.wav"), Text(u"loop")}, true, false, false},
      {{Text(u"/tmp/a.wav"), Int(3)}, true, false, false},
      {{Text(u"/tmp/a.wav")}, true, false, false},
      {{Int(7), Text(u"LOOP")}, false, false, false},
  };
  for (const Case& c : cases) {
    const size_t before = page.sound().played.size();
    EXPECT_EQ(page.Value(u"playSound", c.args), Bool(c.played));
    ASSERT_EQ(page.sound().played.size(), before + (c.played ? 1 : 0));
    if (c.played) {
      const RecordingSound::Played& played = page.sound().played.back();
      EXPECT_EQ(std::make_pair(played.deleteAfter, played.loop), std::make_pair(c.deleteAfter, c.loop));
    }
  }
  EXPECT_EQ(page.Value(u"soundPlaying", {}), Bool(true));
  EXPECT_EQ(page.Value(u"stopSound", {}), Bool(true));
  // stops counts the calls that reached the player, so stopSound reached it exactly once.
  EXPECT_EQ(page.sound().stops, 1);
}

}  // namespace
