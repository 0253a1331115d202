/*
 * Runs each frame editor of Vro on a small archive written to disk and compares the edited entry
 * with a sprite built by the testing helpers. Most tests start from the same sprite: F0, F1, a
 * link to frame 0, then F3. It sits in versions 1, 2, 4, 5 and 6 next to a text entry that must
 * not change. The tests cover how positions and links follow inserted and removed frames, and the
 * answers a batch callback can give. They also cover refusals that must leave every byte
 * unchanged, entries named by position, entries sharing bytes, and the undo of an in-place write
 * that fails.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/testing/EditTesting.h"
#include "formats/spriteedit/testing/SpriteEditTesting.h"
#include "formats/testing/Fixtures.h"

namespace {

using namespace sprite_testing;
using testing_support::ReadFileBytes;

// The fifth and sixth arguments are x and y, and the seventh is the frame width, as moved0 and
// sized0 below show; F0 sits at x -3, y 4 with frame width 5.
const std::string F0 = Frame(16, 6, 2, 1, -3, 4, 5, 6, "0102030405060708");
const std::string F1 = Frame(15, 5, 1, 2, 1, 1, 1, 2, "a1a2a3a4");
const std::string F3 = Frame(14, 7, 3, 1, 0, 0, 3, 1, "010203040506");
// A version-5 frame cut out of a texture: its record is 64 bytes, it has no data.
const std::string T4 = R"({"format": 16, "type": 6, "width": 2, "height": 2, "x": 0, "y": 0, "fw": 2, "fh": 2,
                           "tex": [0, 0, 0, 0, 2, 2, 0]})";
// The one texture that T4 cuts its frame from; it is passed only for version 5.
const std::string kTextures = R"([{"format": 16, "width": 2, "height": 2, "hex": "00112233445566778899aabbccddeeff"}])";

// Versions 4 to 6 get palette lists and the others none, so the same frames are checked against
// each version's own palette section.
std::string Palettes(uint32_t version) {
  if (version == 4 || version == 5) return "[[4279312947, 2152027494]]";
  if (version == 6) return "[[4279312947], [16909060, 84281096]]";
  return "[]";
}

// The sprite of the tests in a version, with nodes (version 5 adds T4 and a
// texture at the end).
std::string SpriteOf(uint32_t version, std::vector<std::string> nodes) {
  // T4 goes after the other frames, so a version-5 sprite has 5 frames where the others have 4.
  if (version == 5) nodes.push_back(T4);
  return Sprite(version, nodes, Palettes(version), version == 5 ? kTextures : "[]");
}

// Entry 0 is the text entry and entry 1 the sprite; the "1" given to CheckSprite and
// CheckOthersKept names the sprite.
Archive Make(uint32_t version) {
  return Archive({Item::Text("b.txt", "keep me"), {"a.img", SpriteOf(version, {F0, F1, Link(0), F3})}});
}

TEST(FrameEdit, EditsInEveryVersion) {
  struct Case {
    const char* what;
    std::function<bool(Vro&)> edit;
    std::vector<std::string> nodes;  // the frames afterwards, T4 left out
  };
  // F0 after adding 5 and -2: x -3 becomes 2 and y 4 becomes 2.
  const std::string moved0 = Frame(16, 6, 2, 1, 2, 2, 5, 6, "0102030405060708");
  // F1 after the same move: x 1 becomes 6 and y 1 becomes -1.
  const std::string moved1 = Frame(15, 5, 1, 2, 6, -1, 1, 2, "a1a2a3a4");
  // F0 with its frame width (5) set to 40.
  const std::string sized0 = Frame(16, 6, 2, 1, -3, 4, 40, 6, "0102030405060708");
  // Traces: "create first" puts two blanks at 0, so F0 moves to position 2 and the link follows it
  // to Link(2). "Remove with repeats" removes frame 1 once. "Batch" names frame 3 twice and links
  // frames 1 and 3 to frame 0.
  const Case cases[] = {
      {"relink by rebuild", [](Vro& v) { return v.RelinkTexture(u"a.img", 1, 0); }, {F0, Link(0), Link(0), F3}},
      {"relink in place", [](Vro& v) { return v.RelinkTexture(u"a.img", 2, 3); }, {F0, F1, Link(3), F3}},
      {"empty", [](Vro& v) { return v.EmptyTexture(u"a.img", {2, 0}); }, {Blank(), F1, Blank(), F3}},
      {"create first", [](Vro& v) { return v.CreateTextureNode(u"a.img", 2, 0); },
       {Blank(), Blank(), F0, F1, Link(2), F3}},
      {"create inside", [](Vro& v) { return v.CreateTextureNode(u"a.img", 1, 2); }, {F0, F1, Blank(), Link(0), F3}},
      {"create after frame 3", [](Vro& v) { return v.CreateTextureNode(u"a.img", 1, 4); },
       {F0, F1, Link(0), F3, Blank()}},
      {"remove with repeats", [](Vro& v) { return v.RemoveTextureNode(u"a.img", {1, 1}); }, {F0, Link(0), F3}},
      {"batch", [](Vro& v) { return v.RelinkTextureBatch(u"a.img", {3, 1, 3}, 0, {}); }, {F0, Link(0), Link(0), Link(0)}},
      {"coords added", [](Vro& v) { return v.ModifyCoords(u"a.img", {0, 1, 2}, 5, -2, 0, 0, 0x13); },
       {moved0, moved1, Link(0), F3}},
      {"frame width set", [](Vro& v) { return v.ModifyCoords(u"a.img", {0}, 0, 0, 40, 0, 0x4); },
       {sized0, F1, Link(0), F3}},
      {"coords rewritten as they are", [](Vro& v) { return v.ModifyCoords(u"a.img", {0, 1}, 0, 0, 0, 0, 0x10); },
       {F0, F1, Link(0), F3}},
  };
  for (uint32_t version : {1u, 2u, 4u, 5u, 6u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
      // Each case gets a fresh archive, so no edit sees another case's result.
      Archive a = Make(version);
      // The records of every entry before the edit, to show that only entry 1 changed.
      const auto before = a.Records();
      ASSERT_TRUE(c.edit(a.vro)) << a.vro.LastError();
      std::vector<std::string> nodes = c.nodes;
      EXPECT_EQ(CheckSprite(a.path, "1", SpriteOf(version, nodes)), "");
      EXPECT_EQ(CheckOthersKept(a.path, before, 1), "");
      // The archive as parsed after the edit agrees with the file.
      Vro fresh;
      // A second Vro parses the file from scratch, so the editing Vro's in-memory state can be
      // compared with what the file holds.
      ASSERT_TRUE(fresh.Open(Utf8ToWide(a.path.string())) && fresh.Parse());
      EXPECT_EQ(a.vro.GetImgNodeCount(u"a.img"), fresh.GetImgNodeCount(u"a.img"));
      const VroSubFile* mine = a.vro.FindSubFile(u"a.img");
      const VroSubFile* theirs = fresh.FindSubFile(u"a.img");
      ASSERT_TRUE(mine && theirs && !mine->nodes.empty());
      EXPECT_EQ(mine->nodes[0]->coordX, theirs->nodes[0]->coordX);
      // For a link record the type field holds the target, as BuildImgContainer reads it, so this
      // also compares where frame 2 points.
      EXPECT_EQ(mine->nodes[2]->type, theirs->nodes[2]->type);
    }
  }
}

TEST(FrameEdit, RemovingEveryFrameKeepsAReadableContainer) {
  for (uint32_t version : {1u, 2u, 4u, 5u, 6u}) {
    SCOPED_TRACE(version);
    Archive a = Make(version);
    // T4 is the fifth frame in version 5 and is removed as well.
    const uint32_t all = version == 5 ? 5 : 4;
    std::vector<uint32_t> frames;
    for (uint32_t i = 0; i < all; ++i) frames.push_back(i);
    ASSERT_TRUE(a.vro.RemoveTextureNode(u"a.img", frames)) << a.vro.LastError();
    // Version 5 keeps its textures and says how long it is.
    EXPECT_EQ(CheckSprite(a.path, "1",
                          Sprite(version, {}, Palettes(version), version == 5 ? kTextures : "[]")),
              "");
    // The container is left with no frames but still parses with its version.
    EXPECT_EQ(a.vro.GetImgNodeCount(u"a.img"), 0u);
    EXPECT_NE(a.vro.FindSubFile(u"a.img")->version, 0u);
  }
}

// Here the sprite is the only entry (entry "0"), with the link last and pointing at F3.
TEST(FrameEdit, PositionsAndLinksFollowTheFrames) {
  struct Case {
    std::function<bool(Vro&)> edit;
    std::vector<std::string> nodes;
  };
  // Traces: removing frame 1 moves F3 to position 1, so the link becomes Link(1). A position of -1
  // appends, as does 99. A position of -9 puts the blank first and moves the link to 3.
  const Case cases[] = {
      {[](Vro& v) { return v.RemoveTextureNode(u"a.img", {1}); }, {F0, F3, Link(1)}},
      {[](Vro& v) { return v.CreateTextureNode(u"a.img", 2, -1); }, {F0, F1, F3, Link(2), Blank(), Blank()}},
      {[](Vro& v) { return v.CreateTextureNode(u"a.img", 1, -9); }, {Blank(), F0, F1, F3, Link(3)}},
      {[](Vro& v) { return v.CreateTextureNode(u"a.img", 1, 99); }, {F0, F1, F3, Link(2), Blank()}},
  };
  for (const Case& c : cases) {
    Archive a({{"a.img", Sprite(2, {F0, F1, F3, Link(2)})}});
    ASSERT_TRUE(c.edit(a.vro)) << a.vro.LastError();
    EXPECT_EQ(CheckSprite(a.path, "0", Sprite(2, c.nodes)), "");
  }
}

// The sprites are given no palettes; adding a blank frame in versions 4 and 6 also adds a palette
// holding 0.
TEST(FrameEdit, CreateGivesAPaletteToAContainerWithout) {
  for (uint32_t version : {4u, 6u}) {
    Archive a({{"a.img", Sprite(version, {F0})}});
    ASSERT_TRUE(a.vro.CreateTextureNode(u"a.img", 1, -1)) << a.vro.LastError();
    EXPECT_EQ(CheckSprite(a.path, "0", Sprite(version, {F0, Blank()}, "[[0]]")), "");
  }
}

// The list names frame 3 twice: the frames are announced once each, in
// frame order, and counted against the list's length.
TEST(FrameEdit, BatchAnswers) {
  struct Case {
    std::vector<int32_t> answers;  // given in turn; the last one again and again
    bool result;
    std::vector<std::string> nodes;
    std::vector<std::string> reported;  // "frame done/total" of each report
  };
  // Answer 0 goes on, and 1 leaves frame 1 unlinked. Answer 2 brings the same report again, so "1
  // 1/3" appears twice. Answer -1 stops the batch: the call returns false and the file keeps every
  // byte.
  const Case cases[] = {
      {{0}, true, {F0, Link(0), Link(0), Link(0)}, {"1 1/3", "3 2/3"}},
      {{1, 0}, true, {F0, F1, Link(0), Link(0)}, {"1 1/3", "3 2/3"}},  // 1 keeps frame 1
      {{2, 0}, true, {F0, Link(0), Link(0), Link(0)}, {"1 1/3", "1 1/3", "3 2/3"}},
      {{0, -1}, false, {F0, F1, Link(0), F3}, {"1 1/3", "3 2/3"}},
  };
  for (const Case& c : cases) {
    Archive a = Make(2);
    // The whole file before the batch, compared when the batch is refused.
    const auto before = a.Bytes();
    std::vector<std::string> reported;
    size_t turn = 0;
    const bool done = a.vro.RelinkTextureBatch(u"a.img", {3, 1, 3}, 0, [&](VRO_CALLBACK_PARAM& p) {
      if (p.operation != kVroOpRelinkTextureBatch) return;  // the rebuild's own reports
      reported.push_back(std::to_string(p.index) + " " + std::to_string(p.done) + "/" + std::to_string(p.total));
      EXPECT_EQ(p.subject, u"a.img");
      EXPECT_EQ(p.target, u"");
      // Answers are used in turn; once the list runs out, the last one is given again.
      p.answer = c.answers[std::min(turn++, c.answers.size() - 1)];
    });
    EXPECT_EQ(done, c.result) << a.vro.LastError();
    EXPECT_EQ(reported, c.reported);
    if (!c.result) {
      EXPECT_EQ(a.Bytes(), before);
    }
    EXPECT_EQ(CheckSprite(a.path, "1", SpriteOf(2, c.nodes)), "");
  }
}

// All cases run on one archive: each refusal must leave the bytes as they were, or every later
// case would start from a changed file.
TEST(FrameEdit, RefusalsLeaveTheFileAsItWas) {
  // The sprite has 4 frames (version 2), so 4 is past the end and frame 2 is the link to frame 0.
  const std::function<bool(Vro&)> cases[] = {
      [](Vro& v) { return v.RelinkTexture(u"a.img", 1, 1); },
      [](Vro& v) { return v.RelinkTexture(u"a.img", -1, 0); },
      [](Vro& v) { return v.RelinkTexture(u"a.img", 4, 0); },
      [](Vro& v) { return v.RelinkTexture(u"a.img", 0, 2); },  // the target is a link
      [](Vro& v) { return v.RelinkTexture(u"b.txt", 1, 0); },  // not a sprite container
      [](Vro& v) { return v.RelinkTexture(u"none", 1, 0); },
      [](Vro& v) { return v.RelinkTextureBatch(u"a.img", {}, 0, {}); },
      [](Vro& v) { return v.RelinkTextureBatch(u"a.img", {1, 0}, 0, {}); },
      [](Vro& v) { return v.RelinkTextureBatch(u"a.img", {1}, 2, {}); },
      [](Vro& v) { return v.RelinkTextureBatch(u"a.img", {1}, 4, {}); },
      [](Vro& v) { return v.EmptyTexture(u"a.img", {4}); },
      [](Vro& v) { return v.EmptyTexture(u"a.img", {}); },
      [](Vro& v) { return v.ModifyCoords(u"a.img", {}, 1, 1, 1, 1, 0x1); },
      [](Vro& v) { return v.ModifyCoords(u"a.img", {0, 4}, 1, 1, 1, 1, 0x1); },
      [](Vro& v) { return v.CreateTextureNode(u"a.img", 0, 0); },
      [](Vro& v) { return v.CreateTextureNode(u"a.img", 65532, 0); },  // 65536 frames
      [](Vro& v) { return v.RemoveTextureNode(u"a.img", {0}); },        // frame 2 links to it
      [](Vro& v) { return v.RemoveTextureNode(u"a.img", {}); },
  };
  Archive a = Make(2);
  const auto before = a.Bytes();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(cases[i](a.vro));
    // Every refusal records a reason.
    EXPECT_FALSE(a.vro.LastError().empty());
    EXPECT_EQ(a.Bytes(), before);
  }
  // Flags without a field: nothing is looked at.
  EXPECT_TRUE(a.vro.ModifyCoords(u"none", {}, 1, 1, 1, 1, 0x20));
  // 4 + 65531 = 65535 frames are accepted, one fewer than the 65536 refused above.
  EXPECT_TRUE(a.vro.CreateTextureNode(u"a.img", 65531, -1)) << a.vro.LastError();
  EXPECT_EQ(a.vro.GetImgNodeCount(u"a.img"), 65535u);
}

TEST(FrameEdit, PasswordTaggedAndDamagedContainersAreRefused) {
  using formats_testing::Fixtures;
  testing_support::TempDir dir;
  // The fixtures are copied into a temporary directory so the edits cannot change them.
  for (const char* fixture : {"sprites.vro", "encoded_names.vro"}) fs::copy_file(Fixtures::Path(fixture), dir.path() / fixture);
  Vro sprites, tagged;
  ASSERT_TRUE(sprites.Open(Utf8ToWide((dir.path() / "sprites.vro").string())) && sprites.Parse());
  ASSERT_TRUE(tagged.Open(Utf8ToWide((dir.path() / "encoded_names.vro").string())) && tagged.Parse());
  // The file before the refused edit, to show it kept every byte.
  const auto before = ReadFileBytes(dir.path() / "sprites.vro");
  // The data of frame 1 lies past the entry: the rebuild refuses to cut it.
  EXPECT_FALSE(sprites.EmptyTexture(u"img/frame_past_entry.img", {0}));
  EXPECT_NE(sprites.LastError().find("outside"), std::string::npos) << sprites.LastError();
  EXPECT_EQ(ReadFileBytes(dir.path() / "sprites.vro"), before);
  // The second fixture holds a password-tagged entry; editing its coordinates must be refused with
  // a reason that says so.
  EXPECT_FALSE(tagged.ModifyCoords(u"secret.img", {0}, 1, 1, 1, 1, 0x1));
  EXPECT_NE(tagged.LastError().find("password"), std::string::npos) << tagged.LastError();
}

// An entry named by position is the entry edited, even where its name finds
// another one first.
TEST(FrameEdit, EntryNamedByPosition) {
  // Two entries whose names differ only by case.
  Archive a({{"a.img", Sprite(2, {F0, F1})}, {"A.IMG", Sprite(2, {F0, F1})}});
  const auto before = a.Records();
  // "\a" followed by 1 names the entry at position 1, the same form StoreImg builds.
  ASSERT_TRUE(a.vro.EmptyTexture(u"\a1", {1})) << a.vro.LastError();
  EXPECT_EQ(CheckSprite(a.path, "1", Sprite(2, {F0, Blank()})), "");
  EXPECT_EQ(CheckOthersKept(a.path, before, 1), "");
}

// Entries that share their bytes with the one edited keep them, in-place
// edits included.
TEST(FrameEdit, SharedBytesStayWithTheOtherEntries) {
  const std::function<bool(Vro&)> edits[] = {
      [](Vro& v) { return v.ModifyCoords(u"b.img", {0}, 7, 0, 0, 0, 0x1); },
      [](Vro& v) { return v.RelinkTexture(u"b.img", 2, 1); },
      [](Vro& v) { return v.EmptyTexture(u"b.img", {1}); },
  };
  const std::string after[] = {
      Sprite(2, {Frame(16, 6, 2, 1, 7, 4, 5, 6, "0102030405060708"), F1, Link(0)}),
      Sprite(2, {F0, F1, Link(1)}),
      Sprite(2, {F0, Blank(), Link(0)}),
  };
  for (size_t i = 0; i < std::size(edits); ++i) {
    SCOPED_TRACE(i);
    // b.img shares entry 0's bytes; c.txt follows so that an entry lies after the shared ones.
    Archive a({{"a.img", Sprite(2, {F0, F1, Link(0)})}, Item::Sharing("b.img", 0), Item::Text("c.txt", "c")});
    auto before = a.Records();
    before[1].shares = 0;
    EXPECT_EQ(edit_testing::CheckArchive(a.path, edit_testing::ExpectedLayout(true, before)), "");
    ASSERT_TRUE(edits[i](a.vro)) << a.vro.LastError();
    // Entry 0 keeps its sprite whatever the edit of b.img did.
    EXPECT_EQ(CheckSprite(a.path, "0", Sprite(2, {F0, F1, Link(0)})), "");
    EXPECT_EQ(CheckSprite(a.path, "1", after[i]), "");
    EXPECT_EQ(CheckOthersKept(a.path, before, 1), "");
  }
}

// A write that fails half-way through an in-place edit is put back, and the
// parsed frames keep what the file holds.
TEST(FrameEdit, FailedInPlaceWriteIsUndone) {
  // One byte image is reused for every budget.
  Archive a = Make(2);
  const auto bytes = a.Bytes();
  for (int64_t budget : {0, 10, 16, 20}) {
    SCOPED_TRACE(budget);
    // Each budget gets a fresh stream holding the original bytes.
    auto stream = std::make_shared<edit_testing::FaultyStream>(bytes);
    Vro vro;
    ASSERT_TRUE(vro.AttachStream(stream) && vro.Parse());
    // The budget is set after Parse, so only the edit's writes are limited by it.
    stream->writeBudget = budget;
    EXPECT_FALSE(vro.ModifyCoords(u"a.img", {0, 1, 3}, 9, 9, 9, 9, 0xF));
    EXPECT_EQ(stream->Bytes(), bytes);
    // The parsed frames keep the file's values: F0's x of -3 and F1's frame width of 1.
    EXPECT_EQ(vro.FindSubFile(u"a.img")->nodes[0]->coordX, -3);
    EXPECT_EQ(vro.FindSubFile(u"a.img")->nodes[1]->frameWidth, 1u);
  }
}

}  // namespace
