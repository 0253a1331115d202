/*
 * Tests the palette edits of a version 4, 5 or 6 sprite entry in an archive: modifying, swapping,
 * creating and removing palettes, and replacing a container's palette section. Each case builds a
 * fresh archive from a JSON description, runs one edit on its open Vro, then asks the external
 * checker whether the sprite record matches the expected description. Successful edits must also
 * leave the other records as a rebuild lays them out, and must leave the editing Vro's loaded
 * palettes equal to those a freshly parsed Vro reads. Refused edits must report an error and leave
 * every byte of the file unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "formats/archive/Vro.h"
#include "formats/edit/testing/EditTesting.h"
#include "formats/spriteedit/testing/SpriteEditTesting.h"

namespace {

using namespace sprite_testing;

// Node 0 of every sprite here; the version-6 sprites follow it with a link back to it.
const std::string F0 = Frame(14, 6, 2, 1, 3, 4, 5, 6, "0102");
// The texture node of the version-5 sprites, written only together with kTextures.
const std::string T1 = R"({"format": 16, "type": 6, "width": 2, "height": 2, "tex": [0, 0, 0, 0, 2, 2, 0]})";
const std::string kTextures =
    R"([{"format": 16, "width": 2, "height": 2, "hex": "00112233445566778899aabbccddeeff"},
        {"format": 18, "width": 4, "height": 4, "hex": "0102"}])";

// Palettes of 1, 2 and 3 colours.
const std::string P0 = "[4279312947]";
const std::string P1 = "[16909060, 84281096]";
const std::string P2 = "[1, 2, 3]";

// Wraps the given palette lists into one JSON array, e.g. {P0, P1} gives "[[4279312947],
// [16909060, 84281096]]", and builds a version-6 sprite of F0 and a link to node 0.
std::string V6(const std::vector<std::string>& palettes) {
  std::string json = "[";
  for (size_t i = 0; i < palettes.size(); ++i) json += (i ? ", " : "") + palettes[i];
  return Sprite(6, {F0, Link(0)}, json + "]");
}

TEST(PaletteEdit, Version6Palettes) {
  struct Case {
    const char* what;
    std::function<bool(Vro&)> edit;
    std::vector<std::string> palettes;
  };
  // The expected lists show how the arguments act: CreatePalette's -1 appends, a position below -1
  // clamps to the front, and its count inserts that many copies of the colours; RemovePalette
  // counts a repeated index once; swapping a palette with itself succeeds and changes nothing.
  const Case cases[] = {
      {"modify", [](Vro& v) { return v.ModifyPalette(u"a.img", 1, {0xFF112233u}); }, {P0, "[4279312947]", P2}},
      {"modify to nothing", [](Vro& v) { return v.ModifyPalette(u"a.img", 2, {}); }, {P0, P1, "[]"}},
      {"swap", [](Vro& v) { return v.SwapPalette(u"a.img", 0, 2); }, {P2, P1, P0}},
      {"swap with itself", [](Vro& v) { return v.SwapPalette(u"a.img", 1, 1); }, {P0, P1, P2}},
      {"append two", [](Vro& v) { return v.CreatePalette(u"a.img", 2, -1, {7, 8}); }, {P0, P1, P2, "[7, 8]", "[7, 8]"}},
      {"insert first", [](Vro& v) { return v.CreatePalette(u"a.img", 1, 0, {}); }, {"[]", P0, P1, P2}},
      {"insert clamped", [](Vro& v) { return v.CreatePalette(u"a.img", 1, -20, {9}); }, {"[9]", P0, P1, P2}},
      {"remove with repeats", [](Vro& v) { return v.RemovePalette(u"a.img", {2, 0, 2}); }, {P1}},
      {"remove nothing", [](Vro& v) { return v.RemovePalette(u"a.img", {}); }, {P0, P1, P2}},
      // The archive stores no version-6 container without a palette: it gets a transparent one.
      {"remove all", [](Vro& v) { return v.RemovePalette(u"a.img", {0, 1, 2}); }, {"[0]"}},
  };
  // Each case starts from its own archive, so edits never accumulate between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // a.img is record 1, after b.txt, which is why both checks below name record 1.
    Archive a({Item::Text("b.txt", "keep"), Item("a.img", V6({P0, P1, P2}))});
    const auto before = a.Records();
    ASSERT_TRUE(c.edit(a.vro)) << a.vro.LastError();
    EXPECT_EQ(CheckSprite(a.path, "1", V6(c.palettes)), "");
    EXPECT_EQ(CheckOthersKept(a.path, before, 1), "");
    // A second Vro reads what was written; its palettes must equal those the editing Vro keeps in
    // memory.
    Vro fresh;
    ASSERT_TRUE(fresh.Open(a.vro.path()) && fresh.Parse());
    ASSERT_TRUE(fresh.FindSubFile(u"a.img")->EnsureImgLoaded());
    ASSERT_TRUE(a.vro.FindSubFile(u"a.img")->EnsureImgLoaded());
    EXPECT_EQ(a.vro.FindSubFile(u"a.img")->palettes, fresh.FindSubFile(u"a.img")->palettes);
  }
}

// Colours 0xAARRGGBB are stored R, G, B, A; versions 4 and 5 keep their
// frames, and version 5 its texture words and data, with a new total size.
TEST(PaletteEdit, ModifyVersions4And5) {
  for (uint32_t version : {4u, 5u}) {
    SCOPED_TRACE(version);
    // Version 5 carries the texture node and the texture list; version 4 gets the frame alone.
    const std::vector<std::string> nodes = version == 5 ? std::vector{F0, T1} : std::vector{F0};
    const std::string textures = version == 5 ? kTextures : "[]";
    // Sixteen colours are replaced by three, so the entry shrinks and its total size must be
    // rewritten.
    Archive a({Item("a.img", Sprite(version, nodes, "[[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]]", textures))});
    ASSERT_TRUE(a.vro.ModifyPalette(u"a.img", 0, {0xFF112233u, 5, 6})) << a.vro.LastError();
    EXPECT_EQ(CheckSprite(a.path, "0", Sprite(version, nodes, "[[4279312947, 5, 6]]", textures)), "");
    const auto bytes = a.Bytes();
    const VroSubFile* entry = a.vro.FindSubFile(u"a.img");
    // The first colour lies 36 bytes into a version-4 entry and 44 into a version-5 one.
    const uint32_t colours = entry->offset + 32 + (version == 5 ? 12 : 4);
    // Traced: 0xFF112233 lands as 11 22 33 FF, with alpha last.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + colours, bytes.begin() + colours + 4),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0xFF}));
  }
}

TEST(PaletteEdit, Refusals) {
  // One colour more than the 256 that any palette may hold.
  const std::vector<uint32_t> tooMany(257, 1);
  struct Case {
    const char* sprite;  // "v6", "v4", "v4 without", "v2"
    std::function<bool(Vro&)> edit;
  };
  // Every case must fail: an index past the three palettes, a version-4 sprite for swap, create
  // and remove, 3 + 254 palettes, removal naming an index out of range, or an entry that is not a
  // sprite.
  const Case cases[] = {
      {"v4 without", [](Vro& v) { return v.ModifyPalette(u"a.img", 0, {1}); }},
      {"v2", [](Vro& v) { return v.ModifyPalette(u"a.img", 0, {1}); }},
      {"v6", [](Vro& v) { return v.ModifyPalette(u"a.img", 3, {1}); }},
      {"v6", [&](Vro& v) { return v.ModifyPalette(u"a.img", 0, tooMany); }},
      {"v6", [](Vro& v) { return v.SwapPalette(u"a.img", 0, 5); }},
      {"v4", [](Vro& v) { return v.SwapPalette(u"a.img", 0, 0); }},
      {"v4", [](Vro& v) { return v.CreatePalette(u"a.img", 1, 0, {}); }},
      {"v4", [](Vro& v) { return v.RemovePalette(u"a.img", {}); }},
      {"v6", [](Vro& v) { return v.CreatePalette(u"a.img", 0, 1, {1}); }},  // would loop without end
      {"v6", [](Vro& v) { return v.CreatePalette(u"a.img", 254, -1, {1}); }},  // 257 palettes
      {"v6", [&](Vro& v) { return v.CreatePalette(u"a.img", 1, -1, tooMany); }},
      {"v6", [](Vro& v) { return v.RemovePalette(u"a.img", {0, 3}); }},
      {"v6", [](Vro& v) { return v.SwapPalette(u"b.txt", 0, 1); }},
  };
  // The loop traces by index because several cases share one sprite name.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::string which = cases[i].sprite;
    const std::string sprite = which == "v6"           ? V6({P0, P1, P2})
                               : which == "v4"         ? Sprite(4, {F0}, "[" + P1 + "]")
                               : which == "v4 without" ? Sprite(4, {F0})
                                                       : Sprite(2, {F0});
    Archive a({Item("a.img", sprite), Item::Text("b.txt", "x")});
    const auto before = a.Bytes();
    EXPECT_FALSE(cases[i].edit(a.vro));
    // Every refusal must leave a message.
    EXPECT_FALSE(a.vro.LastError().empty());
    // The refused edit must not have written anything.
    EXPECT_EQ(a.Bytes(), before);
  }
  // The accepted counterpart of the 254 case: 3 + 253 palettes reach exactly 256.
  Archive full({Item("a.img", V6({P0, P1, P2}))});
  EXPECT_TRUE(full.vro.CreatePalette(u"a.img", 253, -1, {1})) << full.vro.LastError();
  // Yields 0 when loading fails, so the check fails instead of reading an unloaded entry.
  EXPECT_EQ(full.vro.FindSubFile(u"a.img")->EnsureImgLoaded() ? full.vro.FindSubFile(u"a.img")->palettes.size() : 0,
            256u);
}

// The swap writes the palette records in place: nothing else of the file changes.
TEST(PaletteEdit, SwapWritesOnlyThePalettes) {
  Archive a({Item("a.img", V6({P0, P1, P2})), Item::Text("b.txt", "x")});
  const auto before = a.Bytes();
  VroSubFile* entry = a.vro.FindSubFile(u"a.img");
  ASSERT_TRUE(entry->EnsureImgLoaded());
  // From the first palette record up to the node table; every byte outside this range must stay as
  // it was.
  const uint32_t first = entry->offset + 36, end = entry->nodeTableOffset;
  ASSERT_TRUE(a.vro.SwapPalette(u"a.img", 2, 1)) << a.vro.LastError();
  const auto after = a.Bytes();
  // Swapping moves records of two and three colours but keeps their total size, so the file length
  // holds.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    if (i < first || i >= end) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(CheckSprite(a.path, "0", V6({P0, P2, P1})), "");
  // The editing Vro's loaded palettes follow the swap: index 1 now holds P2.
  EXPECT_EQ(a.vro.FindSubFile(u"a.img")->palettes[1], (std::vector<uint32_t>{1, 2, 3}));
}

TEST(PaletteEdit, ReplacePaletteSectionWritesTheWholeContainer) {
  Archive a({Item("a.img", Sprite(5, {F0, T1}, "[" + P0 + "]", kTextures))});
  KaMemStream section, out;
  // A palette record of a colour count followed by that many colours.
  for (uint32_t word : {2u, 0x0A0B0C0Du, 0x01020304u}) section.Write(&word, 4);
  const uint32_t lead = 0xDDCCBBAA;
  // A word already in the stream shows that the container is appended after it; the file written
  // below skips these 4 bytes.
  out.Write(&lead, 4);
  ASSERT_TRUE(a.vro.ReplacePaletteSection(out, a.vro.FindSubFile(u"a.img"), section)) << a.vro.LastError();
  const fs::path lone = a.dir.path() / "lone.img";
  testing_support::WriteFileBytes(lone, std::vector<uint8_t>(out.Data() + 4, out.Data() + out.GetSize()));
  // Only the single palette changes; frames, texture words and texture data come through as they
  // were.
  EXPECT_EQ(CheckSprite(lone, "lone", Sprite(5, {F0, T1}, "[[168627211, 17040130]]", kTextures)), "");
  // A null entry is refused.
  EXPECT_FALSE(a.vro.ReplacePaletteSection(out, nullptr, section));
  // A section that is not one palette record: two colours said, one given.
  KaMemStream cut;
  for (uint32_t word : {2u, 7u}) cut.Write(&word, 4);
  const uint32_t size = out.GetSize();
  EXPECT_FALSE(a.vro.ReplacePaletteSection(out, a.vro.FindSubFile(u"a.img"), cut));
  // A refused section must not grow the output stream.
  EXPECT_EQ(out.GetSize(), size);
}

}  // namespace
