#pragma once

#include <cstdint>
#include <memory>

#include "common/stream/KaMemStream.h"

inline constexpr uint32_t kImgTextureHeaderSize = 28;

// One texture of a version-5 sprite container: its header words as stored,
// the absolute position of its data in the archive's source, and the decoded
// 32-bit pixels once the renderer has decoded it (kept for later frames).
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
