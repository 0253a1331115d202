#include "formats/gif/GifEncoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "formats/gif/OctreeQuantizer.h"
#include "formats/gif/testing/GifCheck.h"

namespace {

using gif_testing::ExpectDecodersSee;

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
  void Set(uint32_t x, uint32_t y, uint32_t argb) {
    uint8_t* p = &bgra[(size_t{y} * width + x) * 4];
    p[0] = static_cast<uint8_t>(argb);
    p[1] = static_cast<uint8_t>(argb >> 8);
    p[2] = static_cast<uint8_t>(argb >> 16);
    p[3] = static_cast<uint8_t>(argb >> 24);
  }
};

Picture Filled(uint32_t width, uint32_t height, uint32_t argb) {
  Picture p{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) p.Set(x, y, argb);
  }
  return p;
}

// Pseudo-random pixels: colours from the whole cube, and a transparent or
// half-transparent pixel now and then.
Picture Noise(uint32_t width, uint32_t height, uint32_t seed) {
  Picture p = Filled(width, height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      seed = seed * 1103515245 + 12345;
      const uint32_t alpha = (seed >> 28) == 0 ? 0 : (seed >> 28) == 1 ? 0x80 : 0xFF;
      p.Set(x, y, alpha << 24 | (seed >> 4 & 0xFFFFFF));
    }
  }
  return p;
}

// What a frame should look like on the screen: the picture placed on a
// transparent screen, through the quantiser's palette.
struct Placed {
  Picture picture;
  uint32_t background;
  uint32_t x, y;
};
std::vector<uint8_t> Predicted(const Placed& f, uint32_t screenWidth, uint32_t screenHeight) {
  Picture canvas = Filled(screenWidth, screenHeight, f.background & 0xFFFFFF);
  for (uint32_t r = 0; r < f.picture.height; ++r) {
    for (uint32_t c = 0; c < f.picture.width; ++c) {
      const uint8_t* p = &f.picture.bgra[(size_t{r} * f.picture.width + c) * 4];
      canvas.Set(f.x + c, f.y + r, uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
  }
  const QuantizedFrame q = OctreeQuantizer::Quantize(canvas.bgra.data(), screenWidth, screenHeight, f.background);
  std::vector<uint8_t> rgba;
  for (uint8_t index : q.indices) {
    const bool clear = q.transparent && index == q.transparentIndex;
    rgba.insert(rgba.end(), {q.palette[index * 3], q.palette[index * 3 + 1], q.palette[index * 3 + 2],
                             static_cast<uint8_t>(clear ? 0 : 255)});
  }
  return rgba;
}

// RGBA of a picture that must come out exactly (alpha 0 stays transparent).
std::vector<uint8_t> Exact(const Picture& p) {
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < p.bgra.size(); i += 4) {
    const bool clear = p.bgra[i + 3] == 0;
    rgba.insert(rgba.end(), {p.bgra[i + 2], p.bgra[i + 1], p.bgra[i], static_cast<uint8_t>(clear ? 0 : 255)});
  }
  return rgba;
}

// The GIF of frames added one after the other on one screen.
struct Added {
  const Picture* picture;
  uint32_t background;
  uint32_t delayMs;
  uint32_t x, y;
};
std::vector<uint8_t> Encode(uint32_t screenWidth, uint32_t screenHeight, const std::vector<Added>& frames) {
  KaMemStream out;
  GifEncoder gif(out, screenWidth, screenHeight);
  for (const Added& f : frames) {
    EXPECT_EQ(gif.AddFrame(f.picture->bgra.data(), f.picture->width, f.picture->height, f.background, f.delayMs, f.x,
                           f.y),
              0);
  }
  EXPECT_EQ(gif.Finish(), 0);
  return {out.Data(), out.Data() + out.GetSize()};
}

TEST(GifEncoder, AnimationDecodesAsTheQuantiserPredicts) {
  // Many colours (the tree reduces), partly transparent pixels, enough
  // pixels for several dictionary resets, frames at different places.
  const std::vector<Placed> frames = {
      {Noise(120, 90, 1), 0x00FF00FF, 0, 10},
      {Noise(100, 100, 2), 0x00FF00FF, 20, 0},
      {Filled(30, 30, 0xFF336699), 0x00FF00FF, 5, 5},
  };
  // The screen of the frames at their key points: the smallest x and y become 0.
  GifScreen screen;
  for (const Placed& f : frames) {
    screen.Include(int64_t{f.x} - 3, int64_t{f.y} + 40, f.picture.width, f.picture.height);
  }
  ASSERT_TRUE(screen.Fits());
  EXPECT_EQ(screen.Width(), 120u);
  EXPECT_EQ(screen.Height(), 100u);
  const std::vector<int> delays = {12, 0, 250};
  std::vector<Added> added;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Placed& f = frames[i];
    added.push_back({&f.picture, f.background, static_cast<uint32_t>(delays[i] * 10 + 7),
                     screen.Left(int64_t{f.x} - 3), screen.Top(int64_t{f.y} + 40)});
  }
  std::vector<std::vector<uint8_t>> expected;
  for (const Placed& f : frames) expected.push_back(Predicted(f, 120, 100));
  ExpectDecodersSee(Encode(120, 100, added), 120, 100, expected, delays, true);
}

TEST(GifEncoder, OpaqueBackgroundFillsTheScreen) {
  // Frames at (5, 5) and (0, 10) of 10 x 10 make a 15 x 15 screen with the
  // frames at (5, 0) and (0, 5); half-transparent pixels mix with the colour.
  Picture a = Noise(10, 10, 3), b = Filled(10, 10, 0x80FF0000);
  GifScreen screen;
  screen.Include(5, 5, 10, 10);
  screen.Include(0, 10, 10, 10);
  ASSERT_EQ(screen.Width(), 15u);
  ASSERT_EQ(screen.Height(), 15u);
  ASSERT_EQ(screen.Left(5), 5u);
  ASSERT_EQ(screen.Top(5), 0u);
  const std::vector<uint8_t> file =
      Encode(15, 15, {{&a, 0xFF00FF00, 100, screen.Left(5), screen.Top(5)},
                      {&b, 0xFF00FF00, 100, screen.Left(0), screen.Top(10)}});
  ExpectDecodersSee(file, 15, 15,
                    {Predicted({a, 0xFF00FF00, 5, 0}, 15, 15), Predicted({b, 0xFF00FF00, 0, 5}, 15, 15)},
                    {10, 10}, true);
}

TEST(GifEncoder, TransparentBackgroundNeverHidesARealColour) {
  // 256 opaque colours, the background's own among them: all stay, exactly.
  Picture full = Filled(16, 16, 0);
  for (uint32_t i = 0; i < 256; ++i) {
    full.Set(i % 16, i / 16, 0xFF000000u | (i & 127) * 2 << 16 | ((i >> 7) * 0x80 + 0x11) << 8 | 0x22);
  }
  full.Set(0, 0, 0xFFFF00FF);
  // 255 opaque colours beside transparent pixels.
  Picture holes = full;
  holes.Set(15, 15, 0);
  holes.Set(7, 7, 0x00FF00FF);
  for (const Picture* p : {&full, &holes}) {
    ExpectDecodersSee(Encode(16, 16, {{p, 0x00FF00FF, 100, 0, 0}}), 16, 16, {Exact(*p)}, {10}, false);
  }
}

TEST(GifEncoder, AllTransparentFrameAndOnePixelFrame) {
  Picture clear = Filled(4, 3, 0x00123456);
  const std::vector<uint8_t> file = Encode(4, 3, {{&clear, 0x00FF00FF, 100, 0, 0}});
  // Header and screen descriptor: a two-entry global table, the background
  // index 0; the table holds the background colour; then the control block
  // of a transparent frame.
  ASSERT_GT(file.size(), 23u);
  EXPECT_EQ(file[10], 0xF0);
  EXPECT_EQ(file[11], 0);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 13, file.begin() + 16), (std::vector<uint8_t>{0xFF, 0, 0xFF}));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 19, file.begin() + 23), (std::vector<uint8_t>{0x21, 0xF9, 0x04, 0x09}));
  ExpectDecodersSee(file, 4, 3, {Exact(clear)}, {10}, false);

  // Clear, the index, end: 27 bits in 4 bytes, one sub-block, after the
  // header, the global table, the control block and the image descriptor.
  Picture dot = Filled(1, 1, 0xFF000000);
  const std::vector<uint8_t> one = Encode(1, 1, {{&dot, 0xFFFFFFFF, 0, 0, 0}});
  const std::vector<uint8_t> codes = {8, 4, 0x00, 0x01, 0x04, 0x04, 0};
  ASSERT_EQ(one.size(), 13u + 6 + 8 + 10 + codes.size() + 1);
  EXPECT_EQ(std::vector<uint8_t>(one.begin() + 37, one.end() - 1), codes);
  EXPECT_EQ(one.back(), 0x3B);
}

TEST(GifEncoder, FramesThatLookTheSameMergeAndDelaysSaturate) {
  Picture a = Noise(8, 8, 4);
  // Same weak hash (h x 131 + byte) as a, an opaque pixel of another colour.
  size_t opaque = 0;
  while (a.bgra[opaque + 3] != 0xFF) opaque += 4;
  Picture twin = a;
  twin.bgra[opaque] = static_cast<uint8_t>(a.bgra[opaque] + 1);
  twin.bgra[opaque + 1] = static_cast<uint8_t>(a.bgra[opaque + 1] - 131);
  Picture tall = Noise(4, 16, 5);
  KaMemStream out;
  GifEncoder gif(out, 9, 16);
  ASSERT_EQ(gif.AddFrame(a.bgra.data(), 8, 8, 0x00000000, 300, 0, 0), 0);
  ASSERT_EQ(gif.AddFrame(a.bgra.data(), 8, 8, 0x00000000, 455, 0, 0), 0);
  ASSERT_EQ(gif.AddFrame(twin.bgra.data(), 8, 8, 0x00000000, 100, 0, 0), 0);
  ASSERT_EQ(gif.AddFrame(twin.bgra.data(), 8, 8, 0xFF000000, 100, 0, 0), 0);  // other background
  ASSERT_EQ(gif.AddFrame(twin.bgra.data(), 8, 8, 0xFF000000, 100, 1, 0), 0);  // other place
  ASSERT_EQ(gif.AddFrame(tall.bgra.data(), 4, 16, 0xFF000000, 100, 1, 0), 0);
  ASSERT_EQ(gif.AddFrame(tall.bgra.data(), 4, 16, 0xFF000000, 400000, 1, 0), 0);
  ASSERT_EQ(gif.Repeat(400000), 0);
  ASSERT_EQ(gif.Finish(), 0);
  const std::vector<uint8_t> file(out.Data(), out.Data() + out.GetSize());
  ExpectDecodersSee(file, 9, 16,
                    {Predicted({a, 0x00000000, 0, 0}, 9, 16), Predicted({twin, 0x00000000, 0, 0}, 9, 16),
                     Predicted({twin, 0xFF000000, 0, 0}, 9, 16), Predicted({twin, 0xFF000000, 1, 0}, 9, 16),
                     Predicted({tall, 0xFF000000, 1, 0}, 9, 16)},
                    {75, 10, 10, 10, 0xFFFF}, true);
}

TEST(GifEncoder, RefusesWhatDoesNotFit) {
  std::vector<uint8_t> pixels(size_t{65535} * 4 * 2);
  KaMemStream out;
  GifEncoder gif(out, 4, 3);
  EXPECT_EQ(gif.Finish(), -1);
  EXPECT_EQ(gif.Repeat(100), -1);
  EXPECT_EQ(gif.AddFrame(nullptr, 1, 1, 0, 0, 0, 0), -1);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 0, 1, 0, 0, 0, 0), -1);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 1, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 5, 1, 0, 0, 0, 0), -2);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 1, 1, 0, 0, 4, 0), -2);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 2, 2, 0, 0, 0, 2), -2);
  EXPECT_EQ(gif.Finish(), -1);
  GifEncoder wide(out, 65536, 1);
  EXPECT_EQ(wide.AddFrame(pixels.data(), 1, 1, 0, 0, 0, 0), -2);
  EXPECT_EQ(out.GetSize(), 0u);

  // Each frame fits, the screen that holds both does not; no frame, no screen.
  GifScreen screen;
  EXPECT_FALSE(screen.Fits());
  screen.Include(-32768, 0, 65535, 1);
  EXPECT_TRUE(screen.Fits());
  screen.Include(32767, 0, 2, 1);
  EXPECT_FALSE(screen.Fits());
}

}  // namespace
