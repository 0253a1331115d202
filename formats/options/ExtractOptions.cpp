/*
 * Turns an option string into a VRO_EXOPT. The string is first split into a key map that ignores
 * case. Each of the nine plain words sets its bit when present, and four valued keys each set a
 * bit plus a field parsed from their value. EXTPALETTE's value is cut into eight-character groups,
 * and each group is read as hex the way "%x" reads it.
 */
#include "formats/options/ExtractOptions.h"

#include <array>
#include <cstdint>
#include <utility>

#include "common/text/KeyValueList.h"
#include "common/text/NumberText.h"
#include "common/text/TextTrim.h"

namespace {

// Each palette colour takes eight characters, so an EXTPALETTE value whose length is not a
// multiple of this is ignored as a whole.
constexpr size_t kColourDigits = 8;

constexpr std::array<std::pair<std::u16string_view, uint32_t>, 9> kPlainWords{{
    {u"VRONAMEDIR", EXOPT_VRONAMEDIR},
    {u"IMGDIR", EXOPT_IMGDIR},
    {u"EXTRACTPATH", EXOPT_EXTRACTPATH},
    {u"FILENAMEWITHFULLPATH", EXOPT_FILENAMEWITHFULLPATH},
    {u"DIRECTFILEPATH", EXOPT_DIRECTFILEPATH},
    {u"GLOWLAYER", EXOPT_GLOWLAYER},
    {u"TRANSPARENTBG", EXOPT_TRANSPARENTBG},
    {u"WITHCOORDS", EXOPT_WITHCOORDS},
    {u"ALLPALETTES", EXOPT_ALLPALETTES},
}};

// Gives the value of one hex digit in either case, or -1 for any other character, which ends a
// scan.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads a colour as "%x" does: white space, a sign, an optional 0x, then hex
// digits. False when no digit follows.
bool ScanHexColour(std::u16string_view text, uint32_t& colour) {
  size_t i = 0;
  while (i < text.size() && IsSpaceW(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // The 0x prefix is skipped only when a hex digit follows it, so a lone "0x" reads as the digit 0
  // and stops at the x.
  if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
      HexDigit(text[i + 2]) >= 0)
    i += 2;
  uint32_t value = 0;
  const size_t first = i;
  // Past eight digits the earliest ones shift out of the 32 bits; an eight-character group never
  // holds more than eight.
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) value = value << 4 | static_cast<uint32_t>(HexDigit(text[i]));
  if (i == first) return false;
  // A minus sign negates modulo 2^32, so "-1" gives 0xFFFFFFFF.
  colour = negative ? 0u - value : value;
  return true;
}

}  // namespace

void ParseExtractOptions(std::u16string_view text, VRO_EXOPT& options) {
  // Only flags is reset; the value fields keep what the caller left unless their own key appears.
  options.flags = 0;
  KeyValueMapNoCaseW items;
  ParseKeyValueListNoCase(text, items);
  for (const auto& [word, bit] : kPlainWords) {
    if (items.find(word) != items.end()) options.flags |= bit;
  }
  if (const auto it = items.find(u"COLORMULTIPLY"); it != items.end()) {
    options.flags |= EXOPT_COLORMULTIPLY;
    options.multiplyColor = WStringToUInt(it->second);
  }
  if (const auto it = items.find(u"LINEARDODGE"); it != items.end()) {
    options.flags |= EXOPT_LINEARDODGE;
    options.dodgeValue = static_cast<int32_t>(WStringToInt(it->second));
  }
  if (const auto it = items.find(u"PALETTEINDEX"); it != items.end()) {
    options.flags |= EXOPT_PALETTEINDEX;
    // A number too large for a palette names none (past every palette),
    // never palette 0.
    options.paletteIndex = WStringToIndex(it->second).value_or(UINT32_MAX);
  }
  // A key with no value (length 0) still sets the flag and adds no colours. Colours are appended
  // to whatever extPalette already holds.
  if (const auto it = items.find(u"EXTPALETTE"); it != items.end() && it->second.size() % kColourDigits == 0) {
    options.flags |= EXOPT_EXTPALETTE;
    uint32_t colour = 0;  // a group that does not read repeats the one before
    const std::u16string_view value = it->second;
    for (size_t at = 0; at < value.size(); at += kColourDigits) {
      // The result is ignored, so a group with no digit, such as "zzzzzzzz", pushes the previous
      // colour again.
      ScanHexColour(value.substr(at, kColourDigits), colour);
      options.extPalette.push_back(colour);
    }
  }
}
