/*
 * Checks FrameRenderOptions against a table of queries, each with its expected flags, grid, gaps
 * and external palette. A last query then checks the values carried by the colour multiply, dodge
 * and palette index options.
 */
#include "host/scheme/FrameOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameOptionsTest, QueryTable) {
  struct Case {
    std::u16string_view query;
    uint32_t flags;
    uint16_t width, height, gapX, gapY;
    std::vector<uint32_t> colours;
  };
  // The empty query shows the defaults left when ALLPALETTES is absent: a 2000 by 2000 grid with
  // no gaps. The malformed "fff" palette sets no flag, and the options outside the frame set leave
  // no bit.
  const Case cases[] = {
      {u"", 0, 2000, 2000, 0, 0, {}},
      {u"ALLPALETTES=5000,3000,4,70000", EXOPT_PALETTEGRID, 2000, 2000, 4, 4464, {}},
      {u"allpalettes", EXOPT_PALETTEGRID, 0, 0, 0, 0, {}},
      {u"ALLPALETTES=300, 200", EXOPT_PALETTEGRID, 300, 200, 0, 0, {}},
      {u"ALLPALETTES=300 ,200", EXOPT_PALETTEGRID, 300, 0, 0, 0, {}},  // the comma must follow the number
      {u"ALLPALETTES=-1,7", EXOPT_PALETTEGRID, 2000, 7, 0, 0, {}},
      {u"EXTPALETTE=ff0000ff00ff00ff", EXOPT_EXTPALETTE, 2000, 2000, 0, 0, {0xFF0000FF, 0x00FF00FF}},
      {u"EXTPALETTE=fff", 0, 2000, 2000, 0, 0, {}},
      {u"GLOWLAYER&WITHCOORDS&IMGDIR&TRANSPARENTBG", EXOPT_GLOWLAYER, 2000, 2000, 0, 0, {}},
  };
  for (const Case& c : cases) {
    // Widens nothing and narrows each UTF-16 unit to a char, which is exact for these ASCII
    // queries.
    SCOPED_TRACE(std::string(c.query.begin(), c.query.end()));
    const VRO_EXOPT options = FrameRenderOptions(c.query);
    EXPECT_EQ(options.flags, c.flags);
    EXPECT_EQ(options.gridMaxWidth, c.width);
    EXPECT_EQ(options.gridMaxHeight, c.height);
    EXPECT_EQ(options.gridGapX, c.gapX);
    EXPECT_EQ(options.gridGapY, c.gapY);
    EXPECT_EQ(options.extPalette, c.colours);
  }
  // Keys match in any case. 16711935 is 0xFF00FF, and the dodge value keeps its sign.
  const VRO_EXOPT values = FrameRenderOptions(u"colormultiply=16711935&LinearDodge=-3&PALETTEINDEX=2");
  EXPECT_EQ(values.flags, EXOPT_COLORMULTIPLY | EXOPT_LINEARDODGE | EXOPT_PALETTEINDEX);
  EXPECT_EQ(values.multiplyColor, 0xFF00FFu);
  EXPECT_EQ(values.dodgeValue, -3);
  EXPECT_EQ(values.paletteIndex, 2u);
}

}  // namespace
