#include "formats/gif/GifEncoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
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

// Pixels of the colours given (0xAARRGGBB), in a pseudo-random order: on a
// large picture the compressor's dictionary fills up and starts again.
Picture Scattered(uint32_t width, uint32_t height, const std::vector<uint32_t>& colours, uint32_t seed) {
  Picture p = Filled(width, height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      seed = seed * 1103515245 + 12345;
      p.Set(x, y, colours[(seed >> 8) % colours.size()]);
    }
  }
  return p;
}

// Opaque colours number first to last - 1 of 256 that differ in bits 7 to 1
// of a channel, the bits that tell colours apart in a palette of 256 (bit 0
// never does): up to 255 of them keep their exact values.
std::vector<uint32_t> DistinctColours(uint32_t first, uint32_t last) {
  std::vector<uint32_t> colours;
  for (uint32_t i = first; i < last; ++i) {
    colours.push_back(0xFF000000u | (i & 127) * 2 << 16 | ((i >> 7) * 0x80 + 0x11) << 8 | 0x22);
  }
  return colours;
}

// Partly transparent pixels, and the colours they show over the backgrounds
// of these tests: each channel c x a + bg x (1 - a) with a = alpha / 255,
// cut to an integer, worked out by hand. Over green, kQuarter's red
// (37.647) tells cutting from rounding, kThreeQuarters' red (158.118) a
// division by 255 from one by 256 (157.5), kHalf's red (96.376) a from
// 1 - a (95.624).
constexpr uint32_t kQuarter = 0x40963CD2;
constexpr uint32_t kHalf = 0x80C06020;
constexpr uint32_t kThreeQuarters = 0xC0D23C64;
using Mixed = std::map<uint32_t, uint32_t>;
const Mixed kOverMagenta = {{kQuarter, 0xE40FF3}, {kHalf, 0xDF308F}, {kThreeQuarters, 0xDD2D8A}};
const Mixed kOverGreen = {{kQuarter, 0x25CE34}, {kHalf, 0x60AF10}, {kThreeQuarters, 0x9E6C4B}};

// RGBA of what a frame shows on a screen of width x height: the picture at
// (x, y); around it and where it is fully transparent, the background's
// colour, or nothing (alpha 0) when the background's alpha is 0; a partly
// transparent pixel as mixed says; any other pixel as it is.
std::vector<uint8_t> Shown(const Picture& p, uint32_t background, uint32_t x, uint32_t y, uint32_t width,
                           uint32_t height, const Mixed& mixed = {}) {
  std::vector<uint8_t> rgba;
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c) {
      uint32_t argb = background & 0xFFFFFF;
      if (c >= x && c < x + p.width && r >= y && r < y + p.height) {
        const uint8_t* px = &p.bgra[(size_t{r - y} * p.width + c - x) * 4];
        argb = uint32_t{px[3]} << 24 | uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
      }
      const uint32_t alpha = argb >> 24;
      const bool clear = alpha == 0 && background >> 24 == 0;
      const uint32_t rgb = alpha == 0 ? background & 0xFFFFFF : alpha == 255 ? argb & 0xFFFFFF : mixed.at(argb);
      rgba.insert(rgba.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb), static_cast<uint8_t>(clear ? 0 : 255)});
    }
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

TEST(GifEncoder, AnimationShowsTheFramesAtTheirPlaces) {
  // Hundreds of colours, fully and partly transparent pixels, enough pixels
  // for several dictionary resets, frames at different places.
  std::vector<uint32_t> first = DistinctColours(0, 200), second = DistinctColours(50, 250);
  for (auto* colours : {&first, &second}) colours->insert(colours->end(), {kQuarter, kHalf, kThreeQuarters, 0x00123456});
  struct Placed {
    Picture picture;
    uint32_t x, y;
  };
  const std::vector<Placed> frames = {
      {Scattered(120, 90, first, 1), 0, 10},
      {Scattered(100, 100, second, 2), 20, 0},
      {Filled(30, 30, 0xFF336699), 5, 5},
  };
  // The screen of the frames at their key points: the smallest x and y become 0.
  GifScreen screen;
  for (const Placed& f : frames) screen.Include(int64_t{f.x} - 3, int64_t{f.y} + 40, f.picture.width, f.picture.height);
  ASSERT_TRUE(screen.Fits());
  EXPECT_EQ(screen.Width(), 120u);
  EXPECT_EQ(screen.Height(), 100u);
  const std::vector<int> delays = {12, 0, 250};
  std::vector<Added> added;
  std::vector<std::vector<uint8_t>> expected;
  for (size_t i = 0; i < frames.size(); ++i) {
    const Placed& f = frames[i];
    const uint32_t x = screen.Left(int64_t{f.x} - 3), y = screen.Top(int64_t{f.y} + 40);
    ASSERT_EQ(x, f.x);
    ASSERT_EQ(y, f.y);
    added.push_back({&f.picture, 0x00FF00FF, static_cast<uint32_t>(delays[i] * 10 + 7), x, y});
    expected.push_back(Shown(f.picture, 0x00FF00FF, x, y, 120, 100, kOverMagenta));
  }
  ExpectDecodersSee(Encode(120, 100, added), 120, 100, expected, delays, true);
}

TEST(GifEncoder, OpaqueBackgroundFillsTheScreen) {
  // Frames at (5, 5) and (0, 10) of 10 x 10 make a 15 x 15 screen with the
  // frames at (5, 0) and (0, 5); partly transparent pixels mix with the
  // colour, fully transparent ones show it.
  Picture a = Scattered(10, 10, {0xFF102030, 0xFF80A0C0, kQuarter, kHalf, kThreeQuarters, 0x00FFFFFF}, 3);
  Picture b = Filled(10, 10, kHalf);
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
                    {Shown(a, 0xFF00FF00, 5, 0, 15, 15, kOverGreen), Shown(b, 0xFF00FF00, 0, 5, 15, 15, kOverGreen)},
                    {10, 10}, true);
}

TEST(GifEncoder, OneColourTooManyFoldsTheDeepestLeastUsedPairIntoItsAverage) {
  // 255 colours that part at bit 2 or above, black 30 times, and 0x020000,
  // which parts from black only at bit 1, 10 times. The pair of black and
  // its neighbour is the deepest node with two colours, so it becomes one
  // entry, their average (0 x 30 + 2 x 10) / 40, cut to 0; the rest stay.
  std::vector<uint32_t> argb;
  for (uint32_t r = 0; r < 64; ++r) {
    for (uint32_t g = 0; g < 4 && argb.size() < 255; ++g) argb.push_back(0xFF000000u | (r * 4) << 16 | (g * 4 + 16) << 8);
  }
  argb.insert(argb.end(), 30, 0xFF000000u);
  argb.insert(argb.end(), 10, 0xFF020000u);
  Picture row = Filled(static_cast<uint32_t>(argb.size()), 1, 0);
  Picture folded = row;
  for (uint32_t i = 0; i < row.width; ++i) {
    row.Set(i, 0, argb[i]);
    folded.Set(i, 0, argb[i] == 0xFF020000u ? 0xFF000000u : argb[i]);
  }
  ExpectDecodersSee(Encode(row.width, 1, {{&row, 0xFFFFFFFF, 100, 0, 0}}), row.width, 1,
                    {Shown(folded, 0xFFFFFFFF, 0, 0, row.width, 1)}, {10}, false);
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
    ExpectDecodersSee(Encode(16, 16, {{p, 0x00FF00FF, 100, 0, 0}}), 16, 16, {Shown(*p, 0x00FF00FF, 0, 0, 16, 16)}, {10}, false);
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
  ExpectDecodersSee(file, 4, 3, {Shown(clear, 0x00FF00FF, 0, 0, 4, 3)}, {10}, false);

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
  // A few colours, fully transparent pixels among them. Twin's changed pixel
  // keeps its red, which no other of them has, and its green changes: a
  // colour of its own too.
  const std::vector<uint32_t> colours = {0xFF102030, 0xFF80A0C0, 0xFFF00F0F, 0xFF40E060, 0x00000000};
  Picture a = Scattered(8, 8, colours, 4);
  // Same weak hash (h x 131 + byte) as a, an opaque pixel of another colour.
  size_t opaque = 0;
  while (a.bgra[opaque + 3] != 0xFF) opaque += 4;
  Picture twin = a;
  twin.bgra[opaque] = static_cast<uint8_t>(a.bgra[opaque] + 1);
  twin.bgra[opaque + 1] = static_cast<uint8_t>(a.bgra[opaque + 1] - 131);
  Picture tall = Scattered(4, 16, colours, 5);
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
                    {Shown(a, 0x00000000, 0, 0, 9, 16), Shown(twin, 0x00000000, 0, 0, 9, 16),
                     Shown(twin, 0xFF000000, 0, 0, 9, 16), Shown(twin, 0xFF000000, 1, 0, 9, 16),
                     Shown(tall, 0xFF000000, 1, 0, 9, 16)},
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
