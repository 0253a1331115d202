// A process that edits a sprite entry again and again, in place and by
// rebuild, is killed at random moments. After every kill the archive must
// parse whole, with the sprite entry as one of the edits left it, and the
// next edit must leave nothing else behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "common/stream/KaMemStream.h"
#include "formats/archive/Vro.h"
#include "formats/spriteedit/testing/SpriteEditTesting.h"

namespace {

using namespace sprite_testing;

constexpr int kKills = 150;
const std::string F0 = Frame(16, 6, 2, 1, 0, 0, 5, 6, "0102030405060708");

void ExpectWhole(const fs::path& path) {
  Vro vro;
  ASSERT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse()) << vro.LastError();
  KaMemStream text;
  ASSERT_TRUE(vro.ReadSubFile(u"b.txt", text));
  ASSERT_EQ(std::string(text.Data(), text.Data() + text.GetSize()), "keep me");
  VroSubFile* entry = vro.FindSubFile(u"a.img");
  ASSERT_TRUE(entry && entry->EnsureImgLoaded()) << vro.LastError();
  ASSERT_TRUE(entry->nodes.size() == 2 || entry->nodes.size() == 3) << entry->nodes.size();
  // The key point is written in one piece: both words come from one edit.
  ASSERT_EQ(entry->nodes[0]->coordX, entry->nodes[0]->coordY);
  ASSERT_TRUE(entry->nodes[1]->IsLink());
}

TEST(SpriteEditCrash, KilledEditsLeaveAWholeArchive) {
  Archive a({Item::Text("b.txt", "keep me"), Item("a.img", Sprite(2, {F0, Link(0)}))});
  a.vro.Close();
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> wait(0, 3000);  // microseconds: a few edits
  int32_t round = 1;
  for (int kill = 0; kill < kKills; ++kill) {
    const int32_t first = round;
    round += 100000;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Vro vro;
      if (!vro.Open(Utf8ToWide(a.path.string())) || !vro.Parse()) ::_exit(2);
      for (int32_t k = first;; ++k) {
        if (!vro.ModifyCoords(u"a.img", {0}, k, k, 0, 0, 0x3)) ::_exit(3);
        const bool grown = vro.GetImgNodeCount(u"a.img") > 2;
        if (grown ? !vro.RemoveTextureNode(u"a.img", {2}) : !vro.CreateTextureNode(u"a.img", 1, -1)) ::_exit(4);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the editing process failed with " << WEXITSTATUS(status);
    ASSERT_NO_FATAL_FAILURE(ExpectWhole(a.path)) << "after kill " << kill;

    Vro vro;
    ASSERT_TRUE(vro.Open(Utf8ToWide(a.path.string())) && vro.Parse());
    ASSERT_TRUE(vro.CreateTextureNode(u"a.img", 1, -1) && vro.RemoveTextureNode(u"a.img", {2})) << vro.LastError();
    vro.Close();
    ASSERT_EQ(edit_testing::Listing(a.dir.path()), std::set<std::string>{"a.vro"}) << "after kill " << kill;
  }
  // The independent reader agrees: the edits left a sound container.
  Vro last;
  ASSERT_TRUE(last.Open(Utf8ToWide(a.path.string())) && last.Parse());
  std::vector<std::string> frames = {"{\"format\": 16}", Link(0)};
  if (last.GetImgNodeCount(u"a.img") == 3) frames.push_back(Blank());
  EXPECT_EQ(CheckSprite(a.path, "1", Sprite(2, frames)), "");
}

}  // namespace
