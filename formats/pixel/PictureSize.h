#pragma once

#include <cstdint>

// Pictures are 32-bit pixels, 4 bytes each (B, G, R, A), rows packed. Every
// size of a picture that comes from a file goes through PictureByteCount, so a
// header that asks for more than a picture may hold is refused before anything
// is allocated, and no width x height product wraps around.

// The largest picture, in bytes, that the program builds: 16384 x 16384 pixels.
inline constexpr uint32_t kMaxPictureBytes = 0x40000000;

// bytes = width x height x 4, computed in 64 bits. False, with bytes left
// alone, when the product exceeds kMaxPictureBytes. A zero width or height
// gives 0 bytes (true).
inline bool PictureByteCount(uint64_t width, uint64_t height, uint32_t& bytes) {
  if (width > kMaxPictureBytes || height > kMaxPictureBytes) return false;
  const uint64_t total = width * height * 4;
  if (total > kMaxPictureBytes) return false;
  bytes = static_cast<uint32_t>(total);
  return true;
}
