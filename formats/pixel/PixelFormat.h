#pragma once

#include <cstdint>

#include "common/stream/KaIStream.h"

// The pixel formats that sprite containers store, and their conversion to and
// from the program's one picture layout: 32-bit pixels whose bytes are blue,
// green, red, alpha (0xAARRGGBB read as a little-endian value), rows packed.

// Pixel format codes of the conversions.
enum PixelFormatCode : uint32_t {
  kPixelA4R4G4B4 = 1,  // 16-bit: alpha bits 15-12, red 11-8, green 7-4, blue 3-0
  kPixelA8R8G8B8 = 2,  // the 32-bit layout itself
  kPixelR5G6B5 = 3,    // 16-bit: red 15-11, green 10-5, blue 4-0, no alpha
  kPixelA1R5G5B5 = 4,  // 16-bit: alpha bit 15, red 14-10, green 9-5, blue 4-0
};

// Channel orders of one 32-bit colour, naming the channel of each byte from
// the most significant one.
enum ColorOrder : uint32_t {
  kColorARGB = 1,
  kColorRGBA = 2,
  kColorABGR = 3,
  kColorBGRA = 4,
};

// The colour rebuilt in order `to` from its channels read in order `from`.
// An unknown `from` reads every channel as 0; an unknown `to` gives 0xFFFFFFFF.
uint32_t SwizzleColor(uint32_t color, uint32_t from, uint32_t to);

// Replaces the 32-bit pixels that fill `pixels` by the same pixels in `format`
// (the stream ends at position 0). The 16-bit formats keep the top bits of each
// channel (A1R5G5B5: alpha bit set when alpha >= 0x80; R5G6B5 drops alpha) and
// hold 2 bytes per whole 32-bit pixel; a trailing partial pixel is dropped.
// kPixelA8R8G8B8 and unknown codes leave the stream as it is and give true.
// False when the stream does not open or cannot be rewritten; it is then
// unchanged for memory streams.
bool ConvertFrom32Bit(uint32_t format, KaIStream& pixels);

// Replaces the pixels of `format` that fill `stream` by the same pixels in the
// 32-bit layout (the stream ends at position 0), expanding each channel to
// 8 bits: A4R4G4B4 repeats each nibble (0xF -> 0xFF); R5G6B5 repeats the top
// bits (c << 3 | c >> 2, g << 2 | g >> 4) and is opaque; A1R5G5B5 gives
// 0x00000000 for a clear alpha bit and trunc(c / 31 x 255) with alpha 0xFF for
// a set one. A trailing byte that does not make a whole 16-bit pixel is
// dropped. kPixelA8R8G8B8 leaves the stream as it is.
// False, with the stream unchanged, when it does not open, holds no whole
// pixel, the format is not 1-4, or the result cannot be stored.
bool ConvertTo32Bit(KaIStream& stream, uint32_t format);
