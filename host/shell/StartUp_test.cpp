#include "host/shell/StartUp.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/notify/Notifier.h"
#include "common/testing/ChildProcess.h"
#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "common/text/TextFormat.h"
#include "common/text/Utf.h"
#include "host/core/ZANKaCore.h"

using testing_support::RunCommand;
using testing_support::SourceDir;
using testing_support::TempDir;

namespace {

constexpr const char* kManifestKey = "0x71D4B26E";
constexpr const char* kOptionFileKey = "0x5C3E8A17";

// A PinPack written by the independent Python writer, as hex.
std::string PinHex(const TempDir& dir, const std::string& entriesJson, const char* key) {
  const std::string out = dir.Narrow("pin.bin");
  auto result = RunCommand("/usr/bin/python3 '" + (SourceDir() / "tests/pinpack/pinpack.py").string() + "' write '" +
                           out + "' --key " + key + " --entries '" + entriesJson + "' 2>&1");
  EXPECT_EQ(result.status, 0) << result.text;
  std::string hex;
  for (uint8_t byte : testing_support::ReadFileBytes(out)) hex += fmt::format("{:02x}", byte);
  return hex;
}

// A program folder with "public.pin" naming a UI pack made by Info-ZIP zip,
// a private runtime folder and settings store, and the messages captured.
class StartUpTest : public ::testing::Test {
 protected:
  StartUpTest()
      : runtimeEnv_("XDG_RUNTIME_DIR", runtime_.path().c_str()),
        configEnv_("XDG_CONFIG_HOME", config_.path().c_str()) {
    ::chmod(runtime_.path().c_str(), 0700);
    std::filesystem::create_directories(program_.path() / "pack");
    std::filesystem::create_directories(program_.path() / "ui");
    testing_support::WriteFileBytes(program_.path() / "pack/index.htm", {'h', 'i'});
    auto zip = RunCommand("cd '" + program_.Narrow("pack") + "' && zip -q -P secret ../ui/main.zpk index.htm 2>&1");
    EXPECT_EQ(zip.status, 0) << zip.text;
    WritePublicPin(R"(["Zan_Carvester/uipaks/folder","ui"],["Zan_Carvester/uipaks/filename","*.zpk"],)"
                   R"(["Zan_Carvester/uipaks/key","secret"],["Zan_Carvester/openfiles","from-public"])");
    previous_ = SetMessagePresenter([this](const MessageRequest& request) {
      messages_.push_back(WideToUtf8(request.text));
      return request.defaultAnswer;
    });
  }
  ~StartUpTest() override { SetMessagePresenter(previous_); }

  void WritePublicPin(const std::string& entries) {
    const std::string hex = PinHex(program_, "[" + entries + "]", kOptionFileKey);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    testing_support::WriteFileBytes(program_.path() / "public.pin", bytes);
  }

  struct Run {
    StartUpOutcome outcome;
    std::string peer;  // what the launcher's side saw: "set" or "unset"
  };
  // Starts with commandLine while the Python peer, when given data, plays
  // the launcher for pin id.
  Run Start(const std::u16string& commandLine, const std::string& id = {}, const std::string& dataHex = {},
            const std::string& peerOptions = {}) {
    Run run;
    FILE* peer = nullptr;
    if (!id.empty()) {
      const std::string command = "/usr/bin/python3 '" + (SourceDir() / "tests/handoff/handoff_peer.py").string() +
                                  "' '" + runtime_.path().string() + "' write " + id + " '" + dataHex + "' " +
                                  peerOptions + " --wait 5";
      peer = ::popen(command.c_str(), "r");
      char line[64] = {};
      EXPECT_NE(std::fgets(line, sizeof line, peer), nullptr);
      EXPECT_EQ(std::string(line), "ready\n");
    }
    ZANKaCoreSettings settings;
    settings.programFolder = program_.Wide("");
    ZANKaCore core(std::move(settings));
    run.outcome = RunStartUp(core, commandLine);
    if (peer) {
      char line[64] = {};
      if (std::fgets(line, sizeof line, peer)) run.peer = line;
      ::pclose(peer);
      if (!run.peer.empty()) run.peer.pop_back();
    }
    return run;
  }

  std::string HandOffHex(const std::string& entries = R"([["Zan_Carvester/openfiles","a\nb"]])") {
    return PinHex(program_, entries, kManifestKey);
  }

  TempDir program_, runtime_, config_;
  ScopedEnv runtimeEnv_, configEnv_;
  std::vector<std::string> messages_;
  MessagePresenter previous_;
};

// The launcher's objects are named after the pin's text, "0042", not its
// number; the data become the launch options, which come before
// "public.pin"; the launcher learns that the data were taken.
TEST_F(StartUpTest, TakesTheLaunchersHandOff) {
  Run run = Start(u" pin:0042", "0042", HandOffHex());
  EXPECT_TRUE(run.outcome.proceed);
  EXPECT_EQ(run.peer, "set");
  EXPECT_EQ(run.outcome.pendingOpenFiles, u"a\nb");
  EXPECT_TRUE(run.outcome.instanceLock.IsHeld());
  EXPECT_TRUE(messages_.empty());
}

// Data that are missing, cut short or not a manifest end the start with the
// message that carries 23 and the number of bytes received; the launcher
// still learns that its data were looked at.
TEST_F(StartUpTest, RefusesBadHandOffs) {
  struct Case {
    const char* what;
    std::string data;
    std::string peerOptions;
    std::string codes;
  };
  const std::string wrongKey = PinHex(program_, "[[\"a\",\"b\"]]", kOptionFileKey);
  const Case cases[] = {
      {"n = 0", "", "", "[23][0]"},
      {"n past the end of the file", HandOffHex(), "--length 100000", "[23][0]"},
      {"wrong key", wrongKey, "", "[23][" + std::to_string(wrongKey.size() / 2) + "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    Run run = Start(u"pin:7", "7", c.data, c.peerOptions);
    EXPECT_FALSE(run.outcome.proceed);
    EXPECT_EQ(run.outcome.exitCode, 1);
    EXPECT_EQ(run.peer, "set");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(std::string("Error : Open map file failed. ") + c.codes), std::string::npos)
        << messages_[0];
  }
}

TEST_F(StartUpTest, WithoutAHandOff) {
  // A pin whose launcher is gone: nothing received.
  Run gone = Start(u"pin:99");
  EXPECT_FALSE(gone.outcome.proceed);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("[23][0]"), std::string::npos);

  // No pin, or one that is no number, and no fixed hand-off: a silent end.
  for (std::u16string line : {u"", u"pin:abc", u"pin:0", u"other:1"}) {
    messages_.clear();
    Run run = Start(line);
    EXPECT_FALSE(run.outcome.proceed) << WideToUtf8(line);
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_TRUE(messages_.empty());
  }

  // The fixed hand-off, left by a tool: taken without an event.
  const std::string hex = HandOffHex();
  std::string blob(4, '\0');
  for (size_t i = 0; i + 1 < hex.size(); i += 2) blob += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  const uint32_t n = static_cast<uint32_t>(blob.size() - 4);
  std::memcpy(blob.data(), &n, 4);
  std::filesystem::create_directory(runtime_.path() / "Movra");
  ::chmod((runtime_.path() / "Movra").c_str(), 0700);
  testing_support::WriteFileBytes(runtime_.path() / "Movra/File:ZAN_CARVESTER", {blob.begin(), blob.end()});
  ::chmod((runtime_.path() / "Movra/File:ZAN_CARVESTER").c_str(), 0600);
  Run fixed = Start(u"");
  EXPECT_TRUE(fixed.outcome.proceed);
  EXPECT_EQ(fixed.outcome.pendingOpenFiles, u"a\nb");
}

// A second instance ends with the notice option's text, else the default
// message, unless "multiprocess" is true; the first keeps its lock.
TEST_F(StartUpTest, OneInstanceAtATime) {
  NamedLock first;
  ASSERT_EQ(first.TryAcquire(u"Movra_Mutex_Zan_Carvester"), NamedLock::Result::kAcquired);

  Run second = Start(u"pin:1", "1", HandOffHex());
  EXPECT_FALSE(second.outcome.proceed);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(Utf8ToWide(messages_[0]), kSecondInstanceMessage);

  messages_.clear();
  Run noticed = Start(u"pin:2", "2", HandOffHex(R"([["Zan_Carvester/multiprocess/notice","Already open"]])"));
  EXPECT_FALSE(noticed.outcome.proceed);
  EXPECT_EQ(messages_, std::vector<std::string>{"Already open"});

  messages_.clear();
  Run allowed = Start(u"pin:3", "3", HandOffHex(R"([["Zan_Carvester/multiprocess","1"]])"));
  EXPECT_TRUE(allowed.outcome.proceed);
  EXPECT_FALSE(allowed.outcome.instanceLock.IsHeld());
  EXPECT_TRUE(first.IsHeld());
  EXPECT_TRUE(messages_.empty());
}

// Drops the calling process to user uid (group uid, no other groups).
bool BecomeUser(uid_t uid) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

// Without an XDG runtime folder, another local user who made this user's
// /tmp/movra-<uid> first stops the start: the message says why, and the
// program ends with an error status instead of silently.
TEST_F(StartUpTest, ARuntimeFolderPlantedByAnotherUserStopsTheStart) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as two other users needs root";
  constexpr uid_t kPlanter = 2000000001, kUser = 2000000002;
  const std::string planted = "/tmp/movra-" + std::to_string(kUser);
  std::filesystem::remove_all(planted);
  struct Cleanup {
    std::string folder;
    ~Cleanup() { std::filesystem::remove_all(folder); }
  } cleanup{planted};
  const testing_support::ChildEnd plant = testing_support::RunInChild(
      [&] { return BecomeUser(kPlanter) && ::mkdir(planted.c_str(), 0700) == 0 ? 0 : 1; });
  ASSERT_TRUE(plant.exited && plant.code == 0);

  // The user's settings store must be writable by the user.
  ASSERT_EQ(::chown(config_.path().c_str(), kUser, kUser), 0);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const testing_support::ChildEnd start = testing_support::RunInChild([&] {
    ::close(pipe[0]);
    if (!BecomeUser(kUser)) return 10;
    ::unsetenv("XDG_RUNTIME_DIR");
    ZANKaCoreSettings settings;
    settings.programFolder = program_.Wide("");
    ZANKaCore core(std::move(settings));
    const StartUpOutcome outcome = RunStartUp(core, u"");
    for (const std::string& message : messages_) {
      if (::write(pipe[1], message.data(), message.size()) < 0) return 11;
    }
    return outcome.proceed ? 12 : outcome.exitCode;
  });
  ::close(pipe[1]);
  std::string told;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<size_t>(got));
  ::close(pipe[0]);
  EXPECT_TRUE(start.exited);
  EXPECT_EQ(start.code, 1);
  EXPECT_NE(told.find("Error: The runtime folder cannot be used: " + planted + " belongs to another user"),
            std::string::npos)
      << told;
}

TEST_F(StartUpTest, StopsBeforeTheHandOffOrWithoutPages) {
  {
    NamedLock old;
    ASSERT_EQ(old.TryAcquire(u"Mutex_Carvester_Suite"), NamedLock::Result::kAcquired);
    Run run = Start(u"pin:4", "4", HandOffHex());
    EXPECT_FALSE(run.outcome.proceed);
    EXPECT_EQ(messages_, std::vector<std::string>{WideToUtf8(kOldVersionMessage)});
  }
  // The earlier version's lock is not kept: the next start gets past it.
  messages_.clear();
  WritePublicPin(R"(["Zan_Carvester/uipaks/folder","ui"],["Zan_Carvester/uipaks/filename","*.none"])");
  Run run = Start(u"pin:5", "5", HandOffHex());
  EXPECT_FALSE(run.outcome.proceed);
  EXPECT_EQ(messages_, std::vector<std::string>{WideToUtf8(kResourcesMessage)});
}

}  // namespace
