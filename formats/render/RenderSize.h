#pragma once

#include <cstdint>

// What rendering a frame takes in memory, known before any pixel is read
// (Vro::MeasureRender). Sizes that no picture can have are kept as they are
// (a render of them fails), and bytes stop growing at kHugeRenderBytes, so
// sums of them never wrap.
struct RenderSize {
  uint64_t width = 0;   // of the picture the render gives, at most
  uint64_t height = 0;
  uint64_t peakBytes = 0;  // the most the render holds at once, its picture included
};

inline constexpr uint64_t kHugeRenderBytes = uint64_t{1} << 56;

// width x height 32-bit pixels, in bytes, up to kHugeRenderBytes.
inline uint64_t RenderPixelBytes(uint64_t width, uint64_t height) {
  if (height != 0 && width > kHugeRenderBytes / 4 / height) return kHugeRenderBytes;
  return width * height * 4;
}
