#include "formats/gif/GifEncoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "formats/gif/OctreeQuantizer.h"
#include "formats/gif/testing/GifCheck.h"

namespace {

using gif_testing::ExpectDecodersSee;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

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

std::vector<uint8_t> Encoded(GifEncoder& gif) {
  KaMemStream out;
  EXPECT_EQ(gif.EncodeFrames(), 0);
  EXPECT_EQ(gif.Write(out), 0);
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
  GifEncoder gif;
  const std::vector<int> delays = {12, 0, 250};
  for (size_t i = 0; i < frames.size(); ++i) {
    const Placed& f = frames[i];
    ASSERT_EQ(gif.AddFrame(f.picture.bgra.data(), f.picture.width, f.picture.height, f.background,
                           static_cast<uint32_t>(delays[i] * 10 + 7), static_cast<int32_t>(f.x) - 3,
                           static_cast<int32_t>(f.y) + 40),
              0);
  }
  const std::vector<uint8_t> file = Encoded(gif);
  EXPECT_EQ(gif.ScreenWidth(), 120u);
  EXPECT_EQ(gif.ScreenHeight(), 100u);
  std::vector<std::vector<uint8_t>> expected;
  for (const Placed& f : frames) expected.push_back(Predicted(f, 120, 100));
  ExpectDecodersSee(file, 120, 100, expected, delays, true);
}

TEST(GifEncoder, OpaqueBackgroundFillsTheScreen) {
  // Frames at (5, 5) and (0, 10) of 10 x 10 make a 15 x 15 screen with the
  // frames at (5, 0) and (0, 5); half-transparent pixels mix with the colour.
  Picture a = Noise(10, 10, 3), b = Filled(10, 10, 0x80FF0000);
  GifEncoder gif;
  ASSERT_EQ(gif.AddFrame(a.bgra.data(), 10, 10, 0xFF00FF00, 100, 5, 5), 0);
  ASSERT_EQ(gif.AddFrame(b.bgra.data(), 10, 10, 0xFF00FF00, 100, 0, 10), 0);
  const std::vector<uint8_t> file = Encoded(gif);
  EXPECT_EQ(gif.ScreenWidth(), 15u);
  EXPECT_EQ(gif.ScreenHeight(), 15u);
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
    GifEncoder gif;
    ASSERT_EQ(gif.AddFrame(p->bgra.data(), 16, 16, 0x00FF00FF, 100, 0, 0), 0);
    ExpectDecodersSee(Encoded(gif), 16, 16, {Exact(*p)}, {10}, false);
  }
}

TEST(GifEncoder, AllTransparentFrameAndOnePixelFrame) {
  Picture clear = Filled(4, 3, 0x00123456);
  GifEncoder gif;
  ASSERT_EQ(gif.AddFrame(clear.bgra.data(), 4, 3, 0x00FF00FF, 100, 0, 0), 0);
  const std::vector<uint8_t> file = Encoded(gif);
  const GifEncoder::Frame& f = gif.Frames()[0];
  EXPECT_EQ(f.paletteCount, 2u);
  EXPECT_EQ(std::vector<uint8_t>(f.palette.begin(), f.palette.begin() + 3), (std::vector<uint8_t>{0xFF, 0, 0xFF}));
  EXPECT_EQ(f.transparentIndex, 0u);
  // Header, screen descriptor, two-entry global table, then the control block.
  ASSERT_GT(file.size(), 23u);
  EXPECT_EQ(file[10], 0xF0);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 19, file.begin() + 23), (std::vector<uint8_t>{0x21, 0xF9, 0x04, 0x09}));
  ExpectDecodersSee(file, 4, 3, {Exact(clear)}, {10}, false);

  // Clear, the index, end: 27 bits in 4 bytes, one sub-block.
  Picture dot = Filled(1, 1, 0xFF000000);
  GifEncoder one;
  ASSERT_EQ(one.AddFrame(dot.bgra.data(), 1, 1, 0xFFFFFFFF, 0, 0, 0), 0);
  Encoded(one);
  const std::vector<uint8_t> codes = {8, 4, 0x00, 0x01, 0x04, 0x04, 0};
  EXPECT_EQ(one.Frames()[0].imageData, codes);
}

TEST(GifEncoder, IdenticalFramesMergeAndDelaysSaturate) {
  Picture a = Noise(8, 8, 4);
  // Same weak hash (h x 131 + byte) as a, different pixels.
  Picture twin = a;
  twin.bgra[0] = static_cast<uint8_t>(a.bgra[0] + 1);
  twin.bgra[1] = static_cast<uint8_t>(a.bgra[1] - 131);
  GifEncoder gif;
  ASSERT_EQ(gif.AddFrame(a.bgra.data(), 8, 8, 0x00000000, 300, 0, 0), 0);
  ASSERT_EQ(gif.AddFrame(a.bgra.data(), 8, 8, 0x00000000, 455, 0, 0), 0);
  EXPECT_EQ(gif.Frames().size(), 1u);
  EXPECT_EQ(gif.Frames()[0].delay, 75u);
  ASSERT_EQ(gif.AddFrame(twin.bgra.data(), 8, 8, 0x00000000, 100, 0, 0), 0);
  ASSERT_EQ(gif.AddFrame(twin.bgra.data(), 8, 8, 0xFF000000, 100, 0, 0), 0);  // other background
  ASSERT_EQ(gif.AddFrame(twin.bgra.data(), 8, 8, 0xFF000000, 100, 1, 0), 0);  // other place
  ASSERT_EQ(gif.AddFrame(twin.bgra.data(), 4, 16, 0xFF000000, 100, 1, 0), 0);  // other shape
  EXPECT_EQ(gif.Frames().size(), 5u);
  ASSERT_EQ(gif.AddFrame(twin.bgra.data(), 4, 16, 0xFF000000, 400000, 1, 0), 0);
  ASSERT_EQ(gif.AddFrame(twin.bgra.data(), 4, 16, 0xFF000000, 400000, 1, 0), 0);
  EXPECT_EQ(gif.Frames().size(), 5u);
  EXPECT_EQ(gif.Frames().back().delay, 0xFFFFu);
}

TEST(GifEncoder, RefusesWhatDoesNotFit) {
  std::vector<uint8_t> pixels(size_t{65535} * 4 * 2);
  GifEncoder gif;
  KaMemStream out;
  EXPECT_EQ(gif.EncodeFrames(), -1);
  EXPECT_EQ(gif.Write(out), -1);
  EXPECT_EQ(gif.AddFrame(nullptr, 1, 1, 0, 0, 0, 0), -1);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 0, 1, 0, 0, 0, 0), -1);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 1, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 65536, 1, 0, 0, 0, 0), -2);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 1, 65536, 0, 0, 0, 0), -2);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 1, 1, 0, 0, 32768, 0), -2);
  EXPECT_EQ(gif.AddFrame(pixels.data(), 1, 1, 0, 0, 0, -32769), -2);
  EXPECT_TRUE(gif.Frames().empty());
  // Each frame fits, the screen that holds both does not.
  ASSERT_EQ(gif.AddFrame(pixels.data(), 65535, 1, 0, 0, -32768, 0), 0);
  ASSERT_EQ(gif.AddFrame(pixels.data(), 2, 1, 0, 0, 32767, 0), 0);
  EXPECT_EQ(gif.EncodeFrames(), -2);
  EXPECT_EQ(gif.Write(out), -1);
  EXPECT_EQ(out.GetSize(), 0u);
}

TEST(GifEncoder, WriteFileReplacesOnlyWhenComplete) {
  TempDir dir;
  Picture dot = Filled(2, 2, 0xFF102030);
  GifEncoder gif;
  ASSERT_EQ(gif.AddFrame(dot.bgra.data(), 2, 2, 0xFFFFFFFF, 0, 0, 0), 0);
  EXPECT_EQ(gif.WriteFile(dir.Wide("early.gif")), -1);  // not encoded yet
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "early.gif"));
  const std::vector<uint8_t> file = Encoded(gif);
  EXPECT_EQ(gif.WriteFile(u""), -2);
  ASSERT_EQ(gif.WriteFile(dir.Wide("new/folder/dot.gif")), 0);
  EXPECT_EQ(testing_support::ReadFileBytes(dir.path() / "new/folder/dot.gif"), file);
  // A path that names a folder cannot be written; the folder stays.
  EXPECT_EQ(gif.WriteFile(dir.Wide("new")), -2);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "new"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
