#pragma once

#include <cstdint>

#include "common/stream/KaMemStream.h"

// A 32-bit picture (B, G, R, A bytes, rows packed) placed on a plane:
// its top-left pixel lies at (x, y).
struct PlacedPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  KaMemStream pixels;
};

// The widest and tallest picture a merged frame holds: its record keeps 16
// bits of each.
inline constexpr uint32_t kMaxComposedSide = 0xFFFF;

// Lays top over bottom. Each is first cut to the box of its pixels whose
// alpha is not 0 (a picture without such a pixel counts as one transparent
// pixel at its position); out becomes the smallest picture holding both
// boxes, and every pixel of it is the blend of the top and bottom pixels
// there (transparent where a picture has none), computed in single precision
// with each step truncated toward zero:
//   ta = tA / 255, ba = bA / 255, k = (255 - tA) / 255;
//   per colour channel c' = trunc(trunc(tc x ta) + k x trunc(bc x ba));
//   A' = trunc(k x bA + tA); when A' != 0 each channel becomes trunc(c' / (A' / 255));
//   every result is kept as its low 8 bits.
// Positions and sizes are computed in 64 bits. False, with out unchanged,
// when a picture holds fewer pixels than its size says, the result would be
// wider or taller than kMaxComposedSide or larger than kMaxPictureBytes, or
// memory runs out.
bool ComposePictures(const PlacedPicture& top, const PlacedPicture& bottom, PlacedPicture& out);
