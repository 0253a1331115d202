#include "host/api/PaletteFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text/Utf.h"
#include "host/api/ApiTestSupport.h"

namespace {

namespace fs = std::filesystem;
using api_testing::Int;
using api_testing::Text;
using testing_support::ReadFileBytes;

ScriptValue Colours(std::initializer_list<uint32_t> colours) {
  std::vector<ScriptValue> values;
  for (const uint32_t c : colours) values.push_back(ScriptValue::UInt32(c));
  return ScriptValue::Array(std::move(values));
}

ScriptValue List(std::vector<ScriptValue> elements) { return ScriptValue::Array(std::move(elements)); }

class PaletteFileFunctions : public testing::Test {
 protected:
  ScriptValue Save(const fs::path& file, ScriptValue palettes) {
    return h.Value(u"SavePaletteFile", {Text(Utf8ToWide(file.string())), std::move(palettes)});
  }
  ScriptValue Open(const fs::path& file) { return h.Value(u"OpenPaletteFile", {Text(Utf8ToWide(file.string()))}); }

  testing_support::TempDir dir;
  api_testing::ScriptHarness h;
};

// The page gives colours as 0xAABBGGRR; the file holds them as 0xAARRGGBB.
TEST_F(PaletteFileFunctions, ColoursTravelInThePagesOrder) {
  const fs::path file = dir.path() / "two.pal";
  EXPECT_EQ(Save(file, List({Colours({0x11223344, 0x55667788})})), ScriptValue::Bool(true));
  EXPECT_EQ(ReadFileBytes(file), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0x22, 0x33, 0x44, 0x11, 0x66, 0x77,
                                                        0x88, 0x55}));
  EXPECT_EQ(Open(file), List({Colours({0x11223344, 0x55667788})}));

  // Elements are read as unsigned numbers whatever their kind; empty
  // palettes are kept.
  EXPECT_EQ(Save(file, List({List({Text(u"16"), Int(-1)}), List({})})), ScriptValue::Bool(true));
  EXPECT_EQ(Open(file), List({Colours({16, 0xFFFFFFFF}), Colours({})}));
}

TEST_F(PaletteFileFunctions, RefusedArgumentsAndFilesLeaveTheFileAsItWas) {
  const fs::path file = dir.path() / "kept.pal";
  ASSERT_EQ(Save(file, List({Colours({1, 2, 3})})), ScriptValue::Bool(true));
  const std::vector<uint8_t> kept = ReadFileBytes(file);
  std::vector<ScriptValue> many(257, Colours({}));
  std::vector<ScriptValue> colours(257, Int(0));
  const ScriptValue refused[] = {List({Int(5)}), Colours({1}), Text(u"[]"), List(many), List({List(colours)})};
  for (const ScriptValue& palettes : refused) EXPECT_EQ(Save(file, palettes), ScriptValue::Bool(false));
  EXPECT_EQ(h.Value(u"SavePaletteFile", {Int(0), List({})}), ScriptValue::Bool(false));
  EXPECT_EQ(ReadFileBytes(file), kept);
  EXPECT_EQ(Save(dir.path() / "missing/x.pal", List({})), ScriptValue::Bool(false));

  // An empty list writes the count 0 alone, which is no palette file.
  const fs::path empty = dir.path() / "empty.pal";
  EXPECT_EQ(Save(empty, List({})), ScriptValue::Bool(true));
  EXPECT_EQ(fs::file_size(empty), 4u);
  EXPECT_EQ(Open(empty), ScriptValue::Undefined());
  EXPECT_EQ(Open(dir.path() / "absent.pal"), ScriptValue::Undefined());
  EXPECT_EQ(h.Value(u"OpenPaletteFile", {Int(1)}), ScriptValue::Undefined());
}

}  // namespace
