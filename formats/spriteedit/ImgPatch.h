#pragma once

#include <cstdint>
#include <vector>

// A change of a few bytes of a sprite container that keeps its length: the
// bytes at an absolute position of the archive's source, what the parsed
// container says they hold now, and what they become.
struct ImgPatch {
  uint32_t position = 0;
  std::vector<uint8_t> expected;
  std::vector<uint8_t> bytes;
};
