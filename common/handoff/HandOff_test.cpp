/*
 * Tests each side of the hand-off against a Python peer that plays the other side, and the reader
 * against folder contents made by hand. Each test has its own temporary folder set as
 * XDG_RUNTIME_DIR, and the fixture's helpers expect the names in "Movra" under it. The tests check
 * the status, the data and the errno, and that the writer leaves no name behind and the reader
 * removes none.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/handoff/HandOffNames.h"
#include "common/handoff/HandOffReader.h"
#include "common/handoff/HandOffWriter.h"
#include "common/system/Process.h"
#include "common/system/UniqueFd.h"
#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using Status = HandOffReceipt::Status;
using namespace std::chrono_literals;

std::string Peer() { return (testing_support::SourceDir() / "tests/handoff/handoff_peer.py").string(); }

// Two lowercase digits per byte, so {0x50, 0xFF} gives "50ff". This matches the peer's report and
// the case tables.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (const uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// A private runtime folder of the test's own, and the paths in it.
class HandOffTest : public ::testing::Test {
 protected:
  fs::path Folder() const { return dir_.path() / "Movra"; }
  fs::path File(const std::string& id) const { return Folder() / ("File:" + id); }
  fs::path Event(const std::string& id) const { return Folder() / ("Event:" + id); }
  // True both when the folder was never made and when it is empty.
  bool Empty() const { return !fs::exists(Folder()) || fs::is_empty(Folder()); }

  // Sets the mode after the folder is created, because create_directory is subject to the umask.
  // Tests pass 0755 to get a folder that others may read.
  void MakeFolder(mode_t mode = 0700) const {
    fs::create_directory(Folder());
    ASSERT_EQ(::chmod(Folder().c_str(), mode), 0);
  }
  void MakeFile(const std::string& id, const std::vector<uint8_t>& bytes, mode_t mode = 0600) const {
    testing_support::WriteFileBytes(File(id), bytes);
    ASSERT_EQ(::chmod(File(id).c_str(), mode), 0);
  }

  // Declared before env_, so it is built first and env_ can take its path.
  TempDir dir_;  // mode 0700, as mkdtemp makes it
  ScopedEnv env_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
};

// The Python peer reads what the writer left, as the main program would, and
// sets the event; the writer then sees it taken and clears up.
TEST_F(HandOffTest, WriterHandsTheDataToAnIndependentReader) {
  // Holds NUL, 0xFF and a newline, so the data must pass as raw bytes and not as text.
  const std::vector<uint8_t> data{'P', 'I', 'N', 0, 1, 2, 0xFF, '\n'};
  const std::string report = dir_.Narrow("report");
  std::string seenId;
  const HandOffOutcome outcome = HandOffAndWait(
      u"123456", data,
      [&](std::u16string_view id, int& error, std::string& why) {
        seenId = WideToUtf8(id);
        // Runs the peer to its end inside the starter. Its byte waits in the pipe until
        // WaitForReader reads it, because the writer already holds the reading end.
        const pid_t pid = SpawnProcess(u"/usr/bin/python3", {Utf8ToWide(Peer()), Utf8ToWide(dir_.Narrow("")),
                                                             u"read", std::u16string(id), Utf8ToWide(report)}, &why);
        error = pid < 0 ? errno : 0;
        return pid >= 0 && WaitProcess(pid) == 0;
      },
      10s);
  EXPECT_EQ(outcome.status, HandOffOutcome::Status::kTaken) << outcome.reason;
  EXPECT_EQ(seenId, "123456");

  std::map<std::string, std::string> seen;
  std::ifstream in(report);
  // Each report line is "key value". getline keeps the space after the key, and substr(1) drops
  // it.
  for (std::string key, value; in >> key && std::getline(in, value);) seen[key] = value.empty() ? "" : value.substr(1);
  EXPECT_EQ(seen["n"], std::to_string(data.size()));
  EXPECT_EQ(seen["data"], Hex(data));
  // Modes are reported in octal. "fifo" 1 means the event was a FIFO when the peer looked.
  EXPECT_EQ(seen["fifo"], "1");
  EXPECT_EQ(seen["folder"], "700");
  EXPECT_EQ(seen["file"], "600");
  EXPECT_EQ(seen["event"], "600");
  EXPECT_TRUE(Empty()) << "the writer leaves no name behind";
}

TEST_F(HandOffTest, WriterClearsUpOnEveryWayOut) {
  struct Case {
    const char* what;
    std::u16string id;
    bool started;
    HandOffOutcome::Status status;
    int error;
  };
  const Case cases[] = {
      {"nobody reads", u"1", true, HandOffOutcome::Status::kNotTaken, 0},
      {"the start fails", u"2", false, HandOffOutcome::Status::kStartFailed, ENOENT},
      {"an id that is no file name", u"3/../x", true, HandOffOutcome::Status::kCreateFailed, EINVAL},
  };
  for (const Case& c : cases) {
    bool called = false;
    const auto begin = std::chrono::steady_clock::now();
    const HandOffOutcome outcome = HandOffAndWait(
        c.id, std::vector<uint8_t>{1, 2, 3},
        [&](std::u16string_view, int& error, std::string& why) {
          called = true;
          if (c.started) return true;
          error = ENOENT;
          why = "no such program";
          return false;
        },
        300ms);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.reason;
    EXPECT_EQ(outcome.error, c.error) << c.what;
    EXPECT_EQ(called, c.status != HandOffOutcome::Status::kCreateFailed) << c.what;
    // Only the kNotTaken case waits out the whole 300 ms; the other cases return without waiting.
    EXPECT_EQ(took >= 300ms, c.status == HandOffOutcome::Status::kNotTaken) << c.what;
    EXPECT_TRUE(Empty()) << c.what;
  }
}

// An id whose names exist already is refused without touching them: they
// belong to another hand-off.
TEST_F(HandOffTest, WriterRefusesAnIdInUse) {
  MakeFolder();
  MakeFile("77", {0, 0, 0, 0});
  // The starter must not run when creation fails, so it records a failure if it is called.
  const HandOffOutcome taken = HandOffAndWait(u"77", std::vector<uint8_t>{9}, [](auto, int&, std::string&) {
    ADD_FAILURE() << "started";
    return true;
  }, 100ms);
  EXPECT_EQ(taken.status, HandOffOutcome::Status::kCreateFailed);
  EXPECT_EQ(taken.error, EEXIST);
  // The existing file must keep its four bytes: the writer refused the id and did not overwrite
  // it.
  EXPECT_EQ(testing_support::ReadFileBytes(File("77")), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(fs::exists(Event("77"))) << "the event this call made is gone";
}

// The Python peer plays the launcher: it makes the objects and reports
// whether the reader set the event.
TEST_F(HandOffTest, ReaderTakesWhatAnIndependentWriterLeft) {
  struct Case {
    const char* what;
    std::u16string pin;
    std::string hex;
    int length;  // the length word; -1 for the data's own length
    Status status;
    std::string expected;
  };
  // The length word is overridden unless length is -1. -2 stands for 0x7FFFFFFF, far more than the
  // file holds.
  const Case cases[] = {
      {"the pin's text names the objects", u"0042", "50494e01ff00", -1, Status::kReceived, "50494e01ff00"},
      {"bytes after the n are ignored", u"8", "0102030405", 3, Status::kReceived, "010203"},
      {"n = 0", u"9", "aabb", 0, Status::kReceived, ""},
      {"n larger than the file", u"10", "aabb", 3, Status::kBadLength, ""},
      {"n far larger than the file", u"11", "", -2, Status::kBadLength, ""},
  };
  for (const Case& c : cases) {
    std::string command = "/usr/bin/python3 " + Peer() + " " + dir_.Narrow("") + " write " + WideToUtf8(c.pin) +
                          " '" + c.hex + "'";
    if (c.length != -1) command += " --length " + std::to_string(c.length == -2 ? 0x7FFFFFFF : c.length);
    FILE* peer = ::popen(command.c_str(), "r");
    ASSERT_NE(peer, nullptr);
    char line[64] = {};
    // The peer prints "ready" once the objects exist and it waits on the event. The reader runs
    // only after that, and the peer's second line reports the event.
    ASSERT_NE(std::fgets(line, sizeof line, peer), nullptr);
    ASSERT_STREQ(line, "ready\n");
    const HandOffReceipt receipt = ReceiveHandOff(c.pin);
    ASSERT_NE(std::fgets(line, sizeof line, peer), nullptr);
    ::pclose(peer);
    EXPECT_EQ(receipt.status, c.status) << c.what << ": " << receipt.reason;
    EXPECT_EQ(Hex(receipt.data), c.expected) << c.what;
    EXPECT_TRUE(receipt.withEvent) << c.what;
    EXPECT_TRUE(receipt.eventSet) << c.what;
    EXPECT_STREQ(line, "set\n") << c.what << ": the event is set on every way out";
  }
}

TEST_F(HandOffTest, ReaderWithoutAPinTakesTheFixedFile) {
  MakeFolder();
  // These texts are not a number other than 0, so they take the fixed name. Before that file
  // exists each one gives kNoFile.
  for (const char16_t* pin : {u"", u"0", u"abc", u"-0"}) {
    EXPECT_EQ(ReceiveHandOff(pin).status, Status::kNoFile) << WideToUtf8(pin);
  }
  // Length word 2 in little-endian, then the two data bytes.
  MakeFile("ZAN_CARVESTER", {2, 0, 0, 0, 'o', 'k'});
  for (const char16_t* pin : {u"", u"0", u"abc"}) {
    const HandOffReceipt receipt = ReceiveHandOff(pin);
    EXPECT_EQ(receipt.status, Status::kReceived) << WideToUtf8(pin) << ": " << receipt.reason;
    EXPECT_EQ(receipt.data, (std::vector<uint8_t>{'o', 'k'}));
    EXPECT_FALSE(receipt.withEvent);
  }
  EXPECT_TRUE(fs::exists(File("ZAN_CARVESTER"))) << "the reader removes nothing";
}

// Whatever is found under the names, only a private file of ours is read;
// without an event the file is not even opened.
TEST_F(HandOffTest, ReaderRefusesWhatItShouldNotTrust) {
  const std::vector<uint8_t> good{1, 0, 0, 0, 'x'};
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::u16string pin;
    Status status;
  };
  const fs::path fixed = File("ZAN_CARVESTER");
  const Case cases[] = {
      {"no folder at all", [] {}, u"", Status::kNoFile},
      {"file readable by others", [&] { MakeFolder(); MakeFile("ZAN_CARVESTER", good, 0644); }, u"", Status::kRefused},
      {"symbolic link", [&] {
         MakeFolder();
         MakeFile("real", good);
         fs::create_symlink(File("real"), fixed);
       }, u"", Status::kRefused},
      {"FIFO in place of the file", [&] { MakeFolder(); ASSERT_EQ(::mkfifo(fixed.c_str(), 0600), 0); }, u"",
       Status::kRefused},
      {"folder open to others", [&] { MakeFolder(0755); MakeFile("ZAN_CARVESTER", good); }, u"", Status::kRefused},
      {"shorter than the length word", [&] { MakeFolder(); MakeFile("ZAN_CARVESTER", {1, 0}); }, u"",
       Status::kBadLength},
      {"pin without event", [&] { MakeFolder(); MakeFile("5", good); }, u"5", Status::kNoEvent},
      {"event nobody waits on", [&] {
         MakeFolder();
         MakeFile("6", good);
         ASSERT_EQ(::mkfifo(Event("6").c_str(), 0600), 0);
       }, u"6", Status::kNoEvent},
      {"pin text leaving the folder", [&] { MakeFolder(); }, u"7/../../x", Status::kNoEvent},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty runtime folder, whatever the case before it left.
    fs::remove_all(Folder());
    c.arrange();
    const HandOffReceipt receipt = ReceiveHandOff(c.pin);
    EXPECT_EQ(receipt.status, c.status) << c.what << ": " << receipt.reason;
    EXPECT_TRUE(receipt.data.empty()) << c.what;
    // Every refusal must say why, and none may carry data.
    EXPECT_FALSE(receipt.reason.empty()) << c.what;
  }
}

// The launcher waits on its event while the file is missing: the reader
// reports the missing file with its errno and still sets the event.
TEST_F(HandOffTest, ReaderSetsTheEventWhenTheFileIsMissing) {
  MakeFolder();
  ASSERT_EQ(::mkfifo(Event("31").c_str(), 0600), 0);
  // Holds the reading end as the launcher would. O_NONBLOCK keeps the open from waiting for a
  // writer.
  const UniqueFd waiting(::open(Event("31").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(waiting);
  const HandOffReceipt receipt = ReceiveHandOff(u"31");
  EXPECT_EQ(receipt.status, Status::kNoFile);
  EXPECT_EQ(receipt.error, ENOENT);
  EXPECT_TRUE(receipt.eventSet);
  uint8_t byte = 0;
  // The byte the reader wrote proves the event was set even though the file was missing.
  EXPECT_EQ(::read(waiting.Get(), &byte, 1), 1);
}

}  // namespace
