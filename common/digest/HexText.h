#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The hexadecimal text form in which digests are shown and compared.

// out = upper-case hexadecimal text of size bytes at data, two digits per
// byte, no separators (empty for a null data).
void HexEncodeW(const uint8_t* data, uint32_t size, std::u16string& out);

// out = the bytes that text encodes, two digits per byte, upper or lower
// case. Characters that are not hexadecimal digits are skipped (so "AB:CD"
// and "ab cd" both give 0xAB 0xCD) and a last lone digit is dropped.
void HexDecodeW(std::string& out, std::u16string_view text);
