/*
 * Checks each picture operation on small pictures, including refusals that must leave their
 * outputs alone, and checks two PictureEffects functions on single pixels. Numbered gives every
 * pixel a distinct opaque value and At computes that same value. An expected vector therefore
 * reads as the source coordinates that each pixel came from.
 */
#include "formats/render/PictureOps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/render/PictureEffects.h"

namespace {

// A picture whose pixel (x, y) is the value y * 256 + x + 1, opaque unless
// a zero is asked for.
KaMemStream Numbered(uint32_t width, uint32_t height) {
  KaMemStream s;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Alpha 0xFF keeps every pixel non-zero, so none can be mistaken for a transparent canvas
      // pixel.
      const uint32_t v = 0xFF000000 | (y * 256 + x + 1);
      s.Write(&v, 4);
    }
  }
  s.Seek(0, kSeekBegin);
  return s;
}

std::vector<uint32_t> Pixels(KaMemStream& s) {
  std::vector<uint32_t> v(s.GetSize() / 4);
  if (!v.empty()) std::memcpy(v.data(), s.Data(), v.size() * 4);
  return v;
}

uint32_t At(uint32_t x, uint32_t y) { return 0xFF000000 | (y * 256 + x + 1); }

TEST(PictureOps, CropImage) {
  KaMemStream src = Numbered(5, 4);
  KaMemStream dst;
  ASSERT_TRUE(CropImage(src, 5, dst, 1, 2, 3, 2));
  EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{At(1, 2), At(2, 2), At(3, 2), At(1, 3), At(2, 3), At(3, 3)}));
  // An empty rectangle at (4, 3) still fits, since 4 + 0 <= 5 columns and 3 + 0 <= 4 rows.
  ASSERT_TRUE(CropImage(src, 5, dst, 4, 3, 0, 0));
  EXPECT_EQ(dst.GetSize(), 0u);
  // Rectangles that reach outside, in either direction or by wrapping around.
  KaMemStream untouched = Numbered(1, 1);
  // In order: 3 + 3 > 5 columns; 3 + 2 > 4 rows; a left that would wrap to 1 in 32 bits; width 6;
  // and sizes that would wrap.
  for (auto [l, t, w, h] : std::vector<std::array<uint32_t, 4>>{
           {3, 0, 3, 1}, {0, 3, 1, 2}, {0xFFFFFFFF, 0, 2, 1}, {0, 0, 6, 1}, {0, 0, 0xFFFFFFFF, 0xFFFFFFFF}}) {
    EXPECT_FALSE(CropImage(src, 5, untouched, l, t, w, h)) << l << "," << t << " " << w << "x" << h;
    EXPECT_EQ(untouched.GetSize(), 4u);
  }
  // srcWidth 0 gives the source no rows, so a 1 x 1 crop lies outside it.
  EXPECT_FALSE(CropImage(src, 0, untouched, 0, 0, 1, 1));
}

TEST(PictureOps, RotateImage90) {
  KaMemStream p = Numbered(3, 2);
  ASSERT_TRUE(RotateImage90(p, 3, 2));
  // Counter-clockwise: the right column becomes the top row.
  EXPECT_EQ(Pixels(p), (std::vector<uint32_t>{At(2, 0), At(2, 1), At(1, 0), At(1, 1), At(0, 0), At(0, 1)}));
  // A 4 x 2 picture needs 32 bytes, but the stream holds 24.
  EXPECT_FALSE(RotateImage90(p, 4, 2));
}

TEST(PictureOps, BlitImage) {
  KaMemStream dst = Numbered(4, 3);
  KaMemStream src = Numbered(2, 2);
  ASSERT_TRUE(BlitImage(dst, 4, 3, 2, 1, src, 2, 2, 2, 2));
  // The 2 x 2 source lands at (2, 1): destination (2, 1) is source (0, 0), and destination (3, 2)
  // is source (1, 1).
  EXPECT_EQ(Pixels(dst)[1 * 4 + 2], At(0, 0));
  EXPECT_EQ(Pixels(dst)[2 * 4 + 3], At(1, 1));
  // Outside the block, pixel (0, 0) keeps its own value.
  EXPECT_EQ(Pixels(dst)[0], At(0, 0));
  // Blocks that do not fit, and pictures larger than their streams.
  EXPECT_FALSE(BlitImage(dst, 4, 3, 3, 1, src, 2, 2, 2, 2));
  EXPECT_FALSE(BlitImage(dst, 4, 3, 0, 2, src, 2, 2, 2, 2));
  EXPECT_FALSE(BlitImage(dst, 4, 3, 0, 0, src, 2, 2, 3, 1));
  // A 4 x 4 destination needs 64 bytes but the stream holds 48; on the next line, a 2 x 3 source
  // needs 24 bytes but holds 16.
  EXPECT_FALSE(BlitImage(dst, 4, 4, 0, 0, src, 2, 2, 1, 1));
  EXPECT_FALSE(BlitImage(dst, 4, 3, 0, 0, src, 2, 3, 1, 1));
  // 0xFFFFFFFF + 2 would wrap to 1 in 32 bits.
  EXPECT_FALSE(BlitImage(dst, 4, 3, 0xFFFFFFFF, 0, src, 2, 2, 2, 1));
}

TEST(PictureOps, AutoCropImage) {
  // Only (1, 1) and (2, 2) of a 4 x 4 picture are visible.
  KaMemStream p(64);
  // Alphas 0x80 and 0x01: even the faintest non-zero alpha counts as visible.
  const uint32_t a = 0x80000001, b = 0x01000002;
  std::memcpy(p.Data() + (1 * 4 + 1) * 4, &a, 4);
  std::memcpy(p.Data() + (2 * 4 + 2) * 4, &b, 4);
  uint32_t w = 4, h = 4, left = 9, top = 9;
  ASSERT_TRUE(AutoCropImage(p, w, h, left, top));
  EXPECT_EQ(w, 2u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(left, 1u);
  EXPECT_EQ(top, 1u);
  // The box spans (1, 1) to (2, 2), so the two transparent pixels between them stay.
  EXPECT_EQ(Pixels(p), (std::vector<uint32_t>{a, 0, 0, b}));
  // Already tight: nothing moves.
  ASSERT_TRUE(AutoCropImage(p, w, h, left, top));
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(Pixels(p), (std::vector<uint32_t>{a, 0, 0, b}));
  // Nothing visible, or nothing at all: one transparent pixel.
  for (uint32_t size : {3u, 0u}) {
    KaMemStream clear(size * size * 4);
    clear.SetSize(size * size * 4);
    w = h = size;
    ASSERT_TRUE(AutoCropImage(clear, w, h, left, top));
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(left + top, 0u);
    EXPECT_EQ(Pixels(clear), std::vector<uint32_t>{0});
  }
  // A 5 x 5 picture needs 100 bytes, and p now holds 16.
  w = h = 5;
  EXPECT_FALSE(AutoCropImage(p, w, h, left, top));
}

TEST(PictureOps, PlaceOnCanvas) {
  PictureBuffer picture;
  picture.width = 2, picture.height = 1;
  picture.pixels = Numbered(2, 1);
  // A 2 x 1 picture at (1, 1) on a 3 x 2 canvas fills pixels 4 and 5, and the rest stay zero.
  ASSERT_TRUE(PlaceOnCanvas(picture, 3, 2, 1, 1));
  EXPECT_EQ(picture.width, 3u);
  EXPECT_EQ(Pixels(picture.pixels), (std::vector<uint32_t>{0, 0, 0, 0, At(0, 0), At(1, 0)}));
  // The picture is now 3 x 2, so at (1, 0) it would reach past the canvas's 3 columns.
  EXPECT_FALSE(PlaceOnCanvas(picture, 3, 2, 1, 0));
  // 65536 x 65536 pixels is 2^34 bytes; the refusal leaves the width at 3.
  EXPECT_FALSE(PlaceOnCanvas(picture, 0x10000, 0x10000, 0, 0));
  EXPECT_EQ(picture.width, 3u);
}

TEST(PictureEffects, NotablePixels) {
  struct Case {
    uint32_t pixel;
    bool glow;  // else multiply by 0x0000FF00
    uint32_t result;
  };
  const Case cases[] = {
      {0xFFFFFFFF, true, 0xFFFFFFFF},  // white stays white and opaque
      {0xFF000000, true, 0x00000000},  // black becomes transparent
      {0x00FFFFFF, true, 0x00000000},
      {0xFF123456, false, 0xFF003400},  // only green is kept
      {0x00123456, false, 0x00000000},
  };
  for (const Case& c : cases) {
    KaMemStream p;
    p.Write(&c.pixel, 4);
    // With 0xAB00FF00, the expected results keep only the green byte of 0x123456 and keep alpha
    // 0xFF.
    ASSERT_TRUE(c.glow ? ApplyGlowLayer(p, 1, 1) : ApplyColorMultiply(p, 1, 1, 0xAB00FF00));
    EXPECT_EQ(Pixels(p)[0], c.result) << std::hex << c.pixel;
  }
  // One pixel of room, while 2 x 1 and 1 x 2 each ask for two.
  KaMemStream tooSmall(4);
  tooSmall.SetSize(4);
  EXPECT_FALSE(ApplyGlowLayer(tooSmall, 2, 1));
  EXPECT_FALSE(ApplyColorMultiply(tooSmall, 1, 2, 0));
}

}  // namespace
