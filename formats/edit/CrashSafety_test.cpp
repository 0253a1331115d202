// A process that rebuilds an archive again and again is killed at random
// moments. After every kill the archive's path must open and parse as a
// whole archive, the one before some rebuild or the one after it, and the
// next edit must leave nothing else behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "common/digest/Digest.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/IndexDigest.h"
#include "formats/edit/testing/EditTesting.h"

namespace {

namespace fs = std::filesystem;
using edit_testing::FaultyStream;
using edit_testing::Listing;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

constexpr int kKills = 300;
constexpr uint32_t kEntries = 12;
constexpr uint32_t kChanging = 5;

// The content of the changing entry in round k: its number first, then
// bytes of a length that varies from round to round.
std::string Round(uint64_t k) {
  std::string text = "round " + std::to_string(k) + ";";
  text.resize(2000 + (k % 7) * 300, static_cast<char>('a' + k % 26));
  return text;
}

std::string Original(uint32_t i) { return std::string(3000 + i * 10, static_cast<char>('A' + i)); }

std::string Bytes(KaMemStream& s) { return s.GetSize() ? std::string(s.Data(), s.Data() + s.GetSize()) : ""; }

// The archive at path is whole: it parses, its digest is right, every
// entry but the changing one is as it was, and that one is some round's.
void ExpectWhole(const fs::path& path) {
  Vro vro;
  ASSERT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse()) << vro.LastError();
  ASSERT_EQ(vro.subFiles().size(), kEntries);
  const auto bytes = ReadFileBytes(path);
  const std::string digest = IndexDigest(bytes.data(), kEntries);
  ASSERT_EQ(std::string(bytes.begin() + IndexEnd(kEntries), bytes.begin() + IndexEnd(kEntries) + 32), digest);
  for (uint32_t i = 0; i < kEntries; ++i) {
    KaMemStream content;
    ASSERT_TRUE(vro.ReadSubFile(u"\a" + Utf8ToWide(std::to_string(i)), content));
    if (i != kChanging) {
      ASSERT_EQ(Bytes(content), Original(i)) << i;
      continue;
    }
    const std::string text = Bytes(content);
    ASSERT_EQ(text.rfind("round ", 0), 0u) << text.substr(0, 20);
    ASSERT_EQ(text, Round(std::stoull(text.substr(6))));
  }
}

TEST(CrashSafety, KilledRebuildsLeaveAWholeArchive) {
  TempDir dir;
  const fs::path path = dir.path() / "archive.vro";
  std::string recipe = R"({"digest": true, "items": [)";
  for (uint32_t i = 0; i < kEntries; ++i) {
    const std::string text = i == kChanging ? Round(0) : Original(i);
    recipe += (i ? ", " : "") + std::string(R"({"name": "e)") + std::to_string(i) + R"(", "text": ")" + text + "\"}";
  }
  edit_testing::BuildArchive(path, recipe + "]}");
  ExpectWhole(path);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> wait(0, 4000);  // microseconds: a few rebuilds
  uint64_t round = 1;
  for (int kill = 0; kill < kKills; ++kill) {
    const uint64_t first = round;
    round += 1000;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Vro vro;
      if (!vro.Open(Utf8ToWide(path.string())) || !vro.Parse()) ::_exit(2);
      for (uint64_t k = first;; ++k) {
        if (!vro.ReplaceSubFileData(u"e5", std::make_shared<FaultyStream>(Round(k)), {})) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the rebuilding process failed with " << WEXITSTATUS(status);
    ASSERT_NO_FATAL_FAILURE(ExpectWhole(path)) << "after kill " << kill;

    // The next edit removes what the killed one left.
    Vro vro;
    ASSERT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse());
    ASSERT_TRUE(vro.ReplaceSubFileData(u"e5", std::make_shared<FaultyStream>(Round(round++)), {}))
        << vro.LastError();
    vro.Close();
    ASSERT_EQ(Listing(dir.path()), std::set<std::string>{"archive.vro"}) << "after kill " << kill;
  }
  ExpectWhole(path);
}

}  // namespace
