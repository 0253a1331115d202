/*
 * Checks ParseExtractOptions against a table of option strings. Each case starts from flags with
 * every bit set, so a case that expects 0 proves that flags is cleared. A second test checks that
 * fields no key names keep their prior values and that extPalette is appended to.
 */
#include "formats/options/ExtractOptions.h"

#include <gtest/gtest.h>

namespace {

// The expected outcome of one option string; the grid fields are only checked against their
// defaults.
struct Case {
  const char16_t* text;
  uint32_t flags;
  uint32_t multiplyColor;
  int32_t dodgeValue;
  uint32_t paletteIndex;
  std::vector<uint32_t> extPalette;
};

TEST(ParseExtractOptions, Words) {
  // Worked cases: "FF00FF" has six characters, so it sets no flag. In "0000000Fzzzzzzzz 0x12345"
  // the middle group has no digit and repeats 0xF, while the last skips the space and the 0x.
  // "transparentbg=0" still sets its bit, because presence counts and the value does not.
  // 4294967296 is one past 32 bits and gives UINT32_MAX.
  const Case cases[] = {
      {u"GLOWLAYER&palettEindex=2&EXTPALETTE=FF0000FF00FF00FF", 0x20 | 0x10000 | 0x40000, 0, 0, 2,
       {0xFF0000FF, 0x00FF00FF}},
      {u"EXTPALETTE=FF00FF", 0, 0, 0, 0, {}},
      {u"EXTPALETTE", 0x40000, 0, 0, 0, {}},
      {u"EXTPALETTE=0000000Fzzzzzzzz 0x12345", 0x40000, 0, 0, 0, {0xF, 0xF, 0x12345}},
      {u"COLORMULTIPLY=0xFF00FF", 0x80, 0, 0, 0, {}},
      {u"COLORMULTIPLY=16711935", 0x80, 0xFF00FF, 0, 0, {}},
      {u"LINEARDODGE=-5", 0x100, 0, -5, 0, {}},
      {u"VRONAMEDIR&IMGDIR&EXTRACTPATH&FILENAMEWITHFULLPATH&DIRECTFILEPATH", 0x1F, 0, 0, 0, {}},
      {u"transparentbg=0&WithCoords&ALLPALETTES", 0x40 | 0x1000 | 0x20000, 0, 0, 0, {}},
      {u"PALETTEINDEX=1&PALETTEINDEX=3&UNKNOWN=9&", 0x10000, 0, 0, 3, {}},
      {u"PALETTEINDEX=4294967296", 0x10000, 0, 0, 0xFFFFFFFF, {}},
      {u" GLOWLAYER &", 0x20, 0, 0, 0, {}},
      {u"", 0, 0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    VRO_EXOPT options;
    options.flags = 0xFFFFFFFF;
    ParseExtractOptions(c.text, options);
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.text)));
    EXPECT_EQ(options.flags, c.flags);
    EXPECT_EQ(options.multiplyColor, c.multiplyColor);
    EXPECT_EQ(options.dodgeValue, c.dodgeValue);
    EXPECT_EQ(options.paletteIndex, c.paletteIndex);
    EXPECT_EQ(options.extPalette, c.extPalette);
    EXPECT_EQ(options.gridMaxWidth, 2000);
    EXPECT_EQ(options.gridGapY, 0);
  }
}

TEST(ParseExtractOptions, FieldsNoWordSetsKeepTheirValues) {
  VRO_EXOPT options;
  options.paletteIndex = 4;
  options.multiplyColor = 0x123456;
  options.extPalette = {1};
  // The result is {1, 2} rather than {2}, because parsing appends to the existing palette instead
  // of replacing it.
  ParseExtractOptions(u"EXTPALETTE=00000002", options);
  EXPECT_EQ(options.paletteIndex, 4u);
  EXPECT_EQ(options.multiplyColor, 0x123456u);
  EXPECT_EQ(options.extPalette, (std::vector<uint32_t>{1, 2}));
}

}  // namespace
