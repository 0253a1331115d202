/*
 * Applies colour effects in place, one 4-byte pixel at a time. ForEachPixel checks that the stream
 * opens and holds the whole picture, locks it once, runs the effect on each pixel and unlocks.
 * Undo reverses the premultiplication that both effects use.
 */
#include "formats/render/PictureEffects.h"

#include <algorithm>

#include "formats/pixel/PictureSize.h"

namespace {

// The truncated quotient, kept within a byte.
uint8_t Undo(uint32_t premultiplied, float alpha) {
  // Dividing by an alpha below 1 can pass 255, e.g. 200 / 0.5 = 400, so the result is clamped
  // before narrowing; both callers pass alpha above 0.
  return static_cast<uint8_t>(std::min(255.0f, static_cast<float>(premultiplied) / alpha));
}

template <typename PerPixel>
bool ForEachPixel(KaIStream& pixels, uint32_t width, uint32_t height, PerPixel perPixel) {
  uint32_t bytes = 0;
  if (!pixels.Open() || !PictureByteCount(width, height, bytes) || pixels.GetSize() < bytes) return false;
  // A zero-sized picture succeeds without locking anything.
  if (bytes == 0) return true;
  uint8_t* p = pixels.Lock(0, bytes, kLockReadWrite);
  if (!p) return false;
  for (uint32_t i = 0; i < bytes / 4; ++i, p += 4) perPixel(p);
  return pixels.Unlock();
}

}  // namespace

bool ApplyGlowLayer(KaIStream& pixels, uint32_t width, uint32_t height) {
  return ForEachPixel(pixels, width, height, [](uint8_t* p) {
    const float a = static_cast<float>(p[3]) / 255.0f;
    const auto b1 = static_cast<uint32_t>(static_cast<float>(p[0]) * a);
    const auto g1 = static_cast<uint32_t>(static_cast<float>(p[1]) * a);
    const auto r1 = static_cast<uint32_t>(static_cast<float>(p[2]) * a);
    // Example: B1 = G1 = R1 = 128 gives t = 127 x 127 / 255 = 63 and S = 255 - 63 x 127 / 255 =
    // 255 - 31 = 224.
    const uint32_t t = (255 - b1) * (255 - g1) / 255;
    const uint32_t s = 255 - t * (255 - r1) / 255;
    if (s == 0) {
      p[0] = p[1] = p[2] = p[3] = 0;
      return;
    }
    const float sa = static_cast<float>(s) / 255.0f;
    p[0] = Undo(b1, sa);
    p[1] = Undo(g1, sa);
    p[2] = Undo(r1, sa);
    p[3] = static_cast<uint8_t>(s);
  });
}

bool ApplyColorMultiply(KaIStream& pixels, uint32_t width, uint32_t height, uint32_t color) {
  // Byte 0 of color is blue, so factor[c] lines up with p[c] in B, G, R order.
  const uint32_t factor[3] = {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF};
  return ForEachPixel(pixels, width, height, [&factor](uint8_t* p) {
    // Checked first because a would be 0 here and Undo would divide by it.
    if (p[3] == 0) {
      p[0] = p[1] = p[2] = 0;
      return;
    }
    const float a = static_cast<float>(p[3]) / 255.0f;
    for (int c = 0; c < 3; ++c) {
      const auto x1 = static_cast<uint32_t>(static_cast<float>(p[c]) * a);
      p[c] = Undo(x1 * factor[c] / 255, a);
    }
  });
}
