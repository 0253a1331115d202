#pragma once

#include <cstdint>
#include <memory>

#include "common/stream/KaMemStream.h"

// One texture of a version-5 sprite container: its header words as stored,
// the absolute position of its data in the container's source stream, and
// the decoded 32-bit pixels while the renderer keeps them (a cache bounded in
// bytes, VroTextureCache.h: null until decoded, and again once dropped).
struct VroImgTex {
  uint32_t reserved0 = 0;
  uint32_t format = 0;
  uint32_t reserved2 = 0;
  uint32_t storedSize = 0;  // bytes it takes in the data area
  uint32_t readSize = 0;    // bytes read from dataOffset and decoded
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t dataOffset = 0;
  std::unique_ptr<KaMemStream> pixels;
};
