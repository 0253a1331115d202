#pragma once

#include <cstdint>

#include "common/stream/KaMemStream.h"

// One rendered picture: width x height 32-bit pixels (B, G, R, A bytes), rows
// packed, top row first. A picture made by the renderer holds exactly
// width x height x 4 bytes.
struct PictureBuffer {
  uint32_t width = 0;
  uint32_t height = 0;
  KaMemStream pixels;

  // Width and height 0, no pixels.
  void Clear() {
    width = height = 0;
    pixels.Clear();
  }
};
