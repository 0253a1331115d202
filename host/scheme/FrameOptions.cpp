/*
 * Turns a frame URL's query into render options. ParseExtractOptions reads the whole query, and a
 * mask then keeps only the frame options. A separate case-blind key lookup finds ALLPALETTES,
 * whose value ReadPaletteGrid scans like "%u,%u,%u,%u" into a clamped grid size and 16-bit gaps.
 */
#include "host/scheme/FrameOptions.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/text/KeyValueList.h"
#include "common/text/TextTrim.h"

namespace {

constexpr uint16_t kMaxGridSide = 2000;
// The options a frame URL may carry; the palette grid is its own key.
constexpr uint32_t kFrameOptionBits =
    EXOPT_GLOWLAYER | EXOPT_COLORMULTIPLY | EXOPT_LINEARDODGE | EXOPT_PALETTEINDEX | EXOPT_EXTPALETTE;

// One unsigned number as "%u" reads it: white space, a sign, digits.
bool ScanUnsigned(std::u16string_view text, size_t& at, uint32_t& value) {
  while (at < text.size() && IsSpaceW(text[at])) ++at;
  bool negative = false;
  // The sign is read as %u reads it: "-1" gives 0 - 1, which the cast wraps to 0xFFFFFFFF. So
  // "-1,7" yields width 2000 once clamped.
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  const size_t first = at;
  uint64_t number = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    const uint64_t digit = text[at] - u'0';
    number = number > (UINT64_MAX - digit) / 10 ? UINT64_MAX : number * 10 + digit;
  }
  // With no digit the value is left as it was, which in ReadPaletteGrid is the array's 0.
  if (at == first) return false;
  value = static_cast<uint32_t>(negative ? 0 - number : number);
  return true;
}

// "width,height,gapX,gapY" of the palette grid; numbers missing read as 0.
void ReadPaletteGrid(std::u16string_view text, VRO_EXOPT& options) {
  std::array<uint32_t, 4> numbers{};
  size_t at = 0;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i != 0) {
      // The comma must follow the digits directly. In "300 ,200" the space stops the scan, so the
      // height stays 0.
      if (at >= text.size() || text[at] != u',') break;
      ++at;
    }
    if (!ScanUnsigned(text, at, numbers[i])) break;
  }
  // Set even for an empty or unreadable value, so a bare "allpalettes" asks for a 0 by 0 grid.
  options.flags |= EXOPT_PALETTEGRID;
  options.gridMaxWidth = static_cast<uint16_t>(std::min<uint32_t>(numbers[0], kMaxGridSide));
  options.gridMaxHeight = static_cast<uint16_t>(std::min<uint32_t>(numbers[1], kMaxGridSide));
  // Gaps are only truncated: 70000 becomes 70000 - 65536 = 4464.
  options.gridGapX = static_cast<uint16_t>(numbers[2]);
  options.gridGapY = static_cast<uint16_t>(numbers[3]);
}

}  // namespace

VRO_EXOPT FrameRenderOptions(std::u16string_view query) {
  VRO_EXOPT options;
  ParseExtractOptions(query, options);
  // Clears EXOPT_PALETTEGRID too, so only the ALLPALETTES key below can set it.
  options.flags &= kFrameOptionBits;
  KeyValueMapNoCaseW items;
  ParseKeyValueListNoCase(query, items);
  if (const auto grid = items.find(u"ALLPALETTES"); grid != items.end()) ReadPaletteGrid(grid->second, options);
  return options;
}

