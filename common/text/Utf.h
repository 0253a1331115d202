#pragma once

#include <string>
#include <string_view>

// Conversion between UTF-16 (the program's wide text) and UTF-8 (the text of
// every operating-system call).
//
// Both directions are lossless for any input: a byte that is not part of a
// valid UTF-8 sequence (always 0x80 or above) decodes to the reserved unit
// U+DC00 + byte, and such a unit (a lone low surrogate in U+DC80..U+DCFF)
// encodes back to that byte. So a file name that is not valid UTF-8 survives
// the trip through wide text. Any other unpaired surrogate encodes as U+FFFD.
// The legacy code page (CodePage.h) escapes undecodable bytes the same way.

std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);

// The escaped byte held by a reserved unit, or -1 for any other unit.
inline int EscapedByte(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDCFF ? unit - 0xDC00 : -1;
}
inline char16_t EscapeByte(unsigned char byte) { return static_cast<char16_t>(0xDC00 + byte); }
