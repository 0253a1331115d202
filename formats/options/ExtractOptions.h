#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// Bits of VRO_EXOPT::flags, with the option words that set them.
enum VroExtractFlag : uint32_t {
  EXOPT_VRONAMEDIR = 0x1,             // VRONAMEDIR: a folder named after the archive file
  EXOPT_IMGDIR = 0x2,                 // IMGDIR: pictures go into a folder named after the entry
  EXOPT_EXTRACTPATH = 0x4,            // EXTRACTPATH: folders made of the entry's full path
  EXOPT_FILENAMEWITHFULLPATH = 0x8,   // FILENAMEWITHFULLPATH: the file name carries the full path
  EXOPT_DIRECTFILEPATH = 0x10,        // DIRECTFILEPATH: the output location as it is given
  EXOPT_GLOWLAYER = 0x20,             // GLOWLAYER: glow-layer effect
  EXOPT_TRANSPARENTBG = 0x40,         // TRANSPARENTBG: single-frame GIFs get a transparent background
  EXOPT_COLORMULTIPLY = 0x80,         // COLORMULTIPLY=<decimal colour>: colour multiply effect
  EXOPT_LINEARDODGE = 0x100,          // LINEARDODGE=<decimal>: value kept, no effect
  EXOPT_WITHCOORDS = 0x1000,          // WITHCOORDS: canvas around the key point
  EXOPT_PALETTEINDEX = 0x10000,       // PALETTEINDEX=<decimal>: render with that palette
  EXOPT_ALLPALETTES = 0x20000,        // ALLPALETTES: one output per palette
  EXOPT_EXTPALETTE = 0x40000,         // EXTPALETTE=<8 hex digits per colour>: render with these colours
  EXOPT_PALETTEGRID = 0x80000,        // no option word: the page's palette grid picture
};

// The options of rendering, extraction, transform and merge.
struct VRO_EXOPT {
  uint32_t flags = 0;
  uint32_t multiplyColor = 0;  // 0xAARRGGBB; the top byte is not used
  int32_t dodgeValue = 0;      // kept only
  uint32_t paletteIndex = 0;
  uint16_t gridMaxWidth = 2000;
  uint16_t gridMaxHeight = 2000;
  uint16_t gridGapX = 0;
  uint16_t gridGapY = 0;
  std::vector<uint32_t> extPalette;  // 0xAARRGGBB, in the order given
};

// Reads an option string (items joined by '&', each KEY or KEY=value, keys
// without regard to case, a later duplicate winning) into options: flags is
// set to 0 first, and each known key sets its bit and, where it has one, its
// value; fields no key sets keep what they held. Unknown keys are ignored.
// EXTPALETTE takes effect only when its value's length is a multiple of 8.
void ParseExtractOptions(std::u16string_view text, VRO_EXOPT& options);
