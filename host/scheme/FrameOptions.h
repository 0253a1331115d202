#pragma once

#include <string_view>

#include "formats/options/ExtractOptions.h"

// The render options of a frame URL's query (key=value items joined by '&',
// keys without regard to case): GLOWLAYER, COLORMULTIPLY, LINEARDODGE,
// PALETTEINDEX and EXTPALETTE as the extraction options read them, and
// ALLPALETTES, whose value "width,height,gapX,gapY" (read as "%u,%u,%u,%u",
// missing numbers 0) asks for the palette grid: at most 2000 x 2000, gaps
// cut to 16 bits. No other option bit is set.
VRO_EXOPT FrameRenderOptions(std::u16string_view query);
