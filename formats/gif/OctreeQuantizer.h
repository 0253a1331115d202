#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One frame reduced to at most 256 colours.
struct QuantizedFrame {
  // paletteCount x 3 bytes R, G, B; paletteCount is a power of two (2 to 256).
  std::vector<uint8_t> palette;
  uint32_t paletteCount = 0;
  // One palette index per pixel, rows from the top.
  std::vector<uint8_t> indices;
  // The index shown as transparent when `transparent` is set; otherwise the
  // index of the background colour (or of a colour near it).
  uint8_t transparentIndex = 0;
  // Fully transparent pixels exist or may exist in this frame and map to
  // transparentIndex, which no visible colour shares.
  bool transparent = false;
};

// A picture laid on a screen at least as large: the screen's pixels that the
// picture does not cover are fully transparent, of the background's colour.
struct PlacedPixels {
  const uint8_t* pixels = nullptr;  // width x height 32-bit pixels (B, G, R, A bytes)
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t left = 0;  // where the picture's top-left pixel lies on the screen
  uint32_t top = 0;
  uint32_t screenWidth = 0;
  uint32_t screenHeight = 0;
};

// The octree colour quantiser of the GIF writer.
//
// Colours enter an octree of depth 8 (bit 7 chooses the root's child, bit 1
// the deepest interior level; bit 0 is never looked at). Whenever the tree has
// more leaves than the frame may keep, the reducible interior node with the
// lowest level, then the smallest pixel count, then the oldest last visit is
// folded into a leaf. The root is never folded. Palette entries are the
// leaves' average colours in depth-first order, children 0 to 7.
//
// A pixel is quantised as its colour composited over the background (alpha 0
// gives exactly the background). When the background's alpha byte is 0 the
// frame is transparent: pixels of alpha 0 take an index of their own whose
// entry is the background colour, and the visible pixels share at most 255
// leaves, so no visible colour ever becomes transparent. A transparent
// background on a frame with 256 visible colours and no transparent pixel
// leaves the frame opaque (`transparent` false).
class OctreeQuantizer {
 public:
  // pixels: width x height 32-bit pixels (B, G, R, A bytes); background is
  // 0xAARRGGBB. Never fails for width, height >= 1; throws std::bad_alloc
  // when memory runs out.
  static QuantizedFrame Quantize(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t background);
  // The same for the whole screen of a placed picture, pixel for pixel what
  // Quantize gives for a screen-sized picture holding it, without making
  // that picture: the result holds screenWidth x screenHeight indices. The
  // picture must lie within the screen.
  static QuantizedFrame Quantize(const PlacedPixels& placed, uint32_t background);
};
