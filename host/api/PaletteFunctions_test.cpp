/*
 * Drives the palette functions the way the page calls them, through page_calls::Harness.
 * PaletteFileFunctions saves and opens palette files in a temporary folder and checks the bytes on
 * disk, the colour order, the refusals and the reasons reported. ArchivePalettes runs each archive
 * edit on a freshly reset archive and compares the edited sprite record, and every other record,
 * with what was built. Expected archive palettes are written as bracketed lists of decimal
 * colours, the form the sprite checker gives.
 */
#include "host/api/PaletteFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/text/Utf.h"
#include "formats/spriteedit/testing/SpriteEditTesting.h"
#include "host/api/PageCallHarness.h"
#include "host/api/EditTestFixture.h"

namespace {

namespace fs = std::filesystem;
using page_calls::Int;
using page_calls::Text;
using testing_support::ReadFileBytes;

// One palette in the page's form: an array of unsigned numbers, as OpenPaletteFile answers for
// each palette.
ScriptValue Colours(std::initializer_list<uint32_t> colours) {
  std::vector<ScriptValue> values;
  for (const uint32_t c : colours) values.push_back(ScriptValue::UInt32(c));
  return ScriptValue::Array(std::move(values));
}

ScriptValue List(std::vector<ScriptValue> elements) { return ScriptValue::Array(std::move(elements)); }

class PaletteFileFunctions : public testing::Test {
 protected:
  // The path goes to the page functions as UTF-16 text of the filesystem path.
  ScriptValue Save(const fs::path& file, ScriptValue palettes) {
    return h.Value(u"SavePaletteFile", {Text(Utf8ToWide(file.string())), std::move(palettes)});
  }
  ScriptValue Open(const fs::path& file) { return h.Value(u"OpenPaletteFile", {Text(Utf8ToWide(file.string()))}); }

  // Each test gets its own temporary folder and its own harness.
  testing_support::TempDir dir;
  page_calls::Harness h;
};

// The page gives colours as 0xAABBGGRR; the file holds them as 0xAARRGGBB.
TEST_F(PaletteFileFunctions, ColoursTravelInThePagesOrder) {
  const fs::path file = dir.path() / "two.pal";
  EXPECT_EQ(Save(file, List({Colours({0x11223344, 0x55667788})})), ScriptValue::Bool(true));
  // Count 1, colour count 2, then page colour 0x11223344 (alpha 11, blue 22, green 33, red 44)
  // stored as the bytes blue, green, red, alpha: 22 33 44 11.
  EXPECT_EQ(ReadFileBytes(file), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0x22, 0x33, 0x44, 0x11, 0x66, 0x77,
                                                        0x88, 0x55}));
  EXPECT_EQ(Open(file), List({Colours({0x11223344, 0x55667788})}));

  // Elements are read as unsigned numbers whatever their kind; empty
  // palettes are kept.
  EXPECT_EQ(Save(file, List({List({Text(u"16"), Int(-1)}), List({})})), ScriptValue::Bool(true));
  // Text "16" reads as 16 and -1 as 0xFFFFFFFF; the swap there and back returns both as given.
  EXPECT_EQ(Open(file), List({Colours({16, 0xFFFFFFFF}), Colours({})}));

  // Paths in the Windows form name the same file.
  std::u16string windows = Utf8ToWide(file.string());
  // Every '/' becomes '\', and ReadPath still finds the same file.
  std::replace(windows.begin(), windows.end(), u'/', u'\\');
  EXPECT_EQ(h.Value(u"OpenPaletteFile", {Text(windows)}), List({Colours({16, 0xFFFFFFFF}), Colours({})}));
}

TEST_F(PaletteFileFunctions, RefusedArgumentsAndFilesLeaveTheFileAsItWas) {
  const fs::path file = dir.path() / "kept.pal";
  // Asserted, so the later byte comparisons have a known file to compare against.
  ASSERT_EQ(Save(file, List({Colours({1, 2, 3})})), ScriptValue::Bool(true));
  const std::vector<uint8_t> kept = ReadFileBytes(file);
  // 257 empty palettes, one over the limit; colours gives a single palette of 257, one over the
  // limit too.
  std::vector<ScriptValue> many(257, Colours({}));
  std::vector<ScriptValue> colours(257, Int(0));
  // In order: a palette that is a number, a list whose palette 1 is no array, text instead of an
  // array, too many palettes, too many colours.
  const ScriptValue refused[] = {List({Int(5)}), Colours({1}), Text(u"[]"), List(many), List({List(colours)})};
  for (const ScriptValue& palettes : refused) EXPECT_EQ(Save(file, palettes), ScriptValue::Bool(false));
  // A path that is not text answers false as well.
  EXPECT_EQ(h.Value(u"SavePaletteFile", {Int(0), List({})}), ScriptValue::Bool(false));
  // None of the refused saves changed the saved file.
  EXPECT_EQ(ReadFileBytes(file), kept);
  // Writing into a folder that does not exist fails and answers false.
  EXPECT_EQ(Save(dir.path() / "missing/x.pal", List({})), ScriptValue::Bool(false));

  // An empty list writes the count 0 alone, which is no palette file. A
  // file that gives no palettes says why.
  const fs::path empty = dir.path() / "empty.pal";
  EXPECT_EQ(Save(empty, List({})), ScriptValue::Bool(true));
  // 4 bytes: only the palette count 0.
  EXPECT_EQ(fs::file_size(empty), 4u);
  const struct {
    fs::path file;
    const char* why;
  } unread[] = {
      {empty, "it is too short for a palette file: its size is 4, and a palette file has at least 8 bytes"},
      {dir.path() / "absent.pal", "it cannot be read: no such file or directory"},
      {dir.path(), "it is a folder"},
  };
  for (const auto& c : unread) {
    EXPECT_EQ(Open(c.file), ScriptValue::Undefined()) << c.file;
    // LastReason is the reason ExplainFailure gave, in English.
    EXPECT_EQ(h.LastReason(), c.why) << c.file;
  }
  // A path that is not text answers undefined.
  EXPECT_EQ(h.Value(u"OpenPaletteFile", {Int(1)}), ScriptValue::Undefined());
}

}  // namespace

namespace {

// The palettes of the sprite entries of edit.vro, as the checker gives them.
const std::string kV6Palettes = "[[4294901760, 4278255360], [4278190335, 4294967040], [4278255615, 4294902015]]";

// Compares the archive after an edit with the sprites the fixture built, changed only in their
// palettes.
class ArchivePalettes : public page_calls::EditTestFixture {
 protected:
  // Empty when record holds a container of version with these palettes (its
  // frames unchanged) and every other record is as built.
  std::string CheckPalettes(size_t record, uint32_t version, const std::string& palettes) {
    // Record 1 (sprite/v4.img) has one frame and record 2 (sprite/v6.img) has two, each with fixed
    // pixels; only the palettes are taken from the caller.
    const std::string frames = record == 1 ? sprite_testing::Frame(14, 6, 2, 2, 0, 0, 2, 2, "00010203")
                                           : sprite_testing::Frame(14, 6, 2, 2, 0, 0, 2, 2, "00010100");
    std::vector<std::string> nodes{frames};
    if (record == 2) nodes.push_back(sprite_testing::Frame(14, 6, 2, 2, 0, 0, 2, 2, "01000001"));
    const std::string sprite =
        sprite_testing::CheckSprite(archivePath(), std::to_string(record), sprite_testing::Sprite(version, nodes, palettes));
    // A mismatch in the edited record is returned before the other records are checked.
    if (!sprite.empty()) return sprite;
    return sprite_testing::CheckOthersKept(archivePath(), Originals(), record);
  }
};

TEST_F(ArchivePalettes, EditsFromThePage) {
  const struct {
    const char* what;
    std::u16string function;
    std::vector<ScriptValue> args;  // after the key
    bool answer;
    size_t record;  // 1: sprite/v4.img, 2: sprite/v6.img
    std::string palettes;
  } cases[] = {
      {"colours of the one palette", u"zanka_ModifyPalette",
       {Text(u"sprite/v4.img"), Int(0), List({ScriptValue::UInt32(0xFF112233), Text(u"5")})}, true, 1,
       "[[4279312947, 5]]"},
      {"an index of another kind reads 0", u"zanka_ModifyPalette",
       {Text(u"sprite/v4.img"), ScriptValue::Bool(true), List({Int(1)})}, true, 1, "[[1]]"},
      {"a palette that is not there", u"zanka_ModifyPalette", {Text(u"sprite/v4.img"), Int(1), List({Int(1)})}, false,
       1, "[[4294901760, 4278255360, 4278190335, 0]]"},
      {"swap", u"zanka_SwapPalette", {Text(u"sprite/v6.img"), Int(0), Text(u"2")}, true, 2,
       "[[4278255615, 4294902015], [4278190335, 4294967040], [4294901760, 4278255360]]"},
      {"swap, not unsigned", u"zanka_SwapPalette", {Text(u"sprite/v6.img"), Int(-1), Int(0)}, false, 2, kV6Palettes},
      {"one empty palette at the end", u"zanka_CreatePalette", {Text(u"sprite/v6.img")}, true, 2,
       kV6Palettes.substr(0, kV6Palettes.size() - 1) + ", []]"},
      {"two palettes first", u"zanka_CreatePalette", {Text(u"sprite/v6.img"), Int(2), Int(0), List({Int(7)})}, true, 2,
       "[[7], [7], " + kV6Palettes.substr(1)},
      {"remove", u"zanka_RemovePalette", {Text(u"sprite/v6.img"), Text(u"2, 0")}, true, 2,
       "[[4278190335, 4294967040]]"},
      {"remove, a comma at the end", u"zanka_RemovePalette", {Text(u"sprite/v6.img"), Text(u"0,")}, false, 2,
       kV6Palettes},
  };
  // Each case resets the archive, so the edits do not build on each other; record 1 is checked as
  // version 4 and record 2 as version 6.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    EXPECT_EQ(Call(c.function, c.args), ScriptValue::Bool(c.answer));
    EXPECT_EQ(CheckPalettes(c.record, c.record == 1 ? 4 : 6, c.palettes), "");
  }
}

// The palettes the page reads are those the archive holds: a first palette
// emptied of its colours is listed with the others.
TEST_F(ArchivePalettes, AnEmptyFirstPaletteIsListedWithTheOthers) {
  // Palette 0 of v6.img is given no colours, which leaves an empty first palette.
  EXPECT_EQ(Call(u"zanka_ModifyPalette", {Text(u"sprite/v6.img"), Int(0), List({})}), ScriptValue::Bool(true));
  EXPECT_EQ(CheckPalettes(2, 6, "[[], [4278190335, 4294967040], [4278255615, 4294902015]]"), "");
  // The listed colours match the stored decimals: 4278190335 is 0xFF0000FF and 4294967040 is
  // 0xFFFFFF00.
  EXPECT_EQ(Call(u"zanka_GetSubFileInfo", {Text(u"sprite/v6.img"), Text(u"IMGPALETTES")}),
            List({Colours({}), Colours({0xFF0000FF, 0xFFFFFF00}), Colours({0xFF00FFFF, 0xFFFF00FF})}));
  // "IMGPALETTE" answers as it always did: nothing while the first palette is empty.
  EXPECT_EQ(Call(u"zanka_GetSubFileInfo", {Text(u"sprite/v6.img"), Text(u"IMGPALETTE")}), ScriptValue::Undefined());
}

}  // namespace
