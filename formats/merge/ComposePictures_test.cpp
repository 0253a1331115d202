/*
 * Checks `ComposePictures` against a Python float32 reference, byte for byte, over every pair of
 * alpha values and 60 random placed pairs, written out and read back in one shared layout. Further
 * tests trace small cases by hand: an opaque top, a clear top and low alpha. A table of placements
 * covers `int32_t` edges, the side limit and the byte limit, and checks that a refused call leaves
 * `out` as it was.
 */
#include "formats/merge/ComposePictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"

namespace {

using testing_support::TempDir;

PlacedPicture Picture(uint32_t width, uint32_t height, int32_t x, int32_t y, const std::vector<uint8_t>& pixels) {
  PlacedPicture p;
  p.width = width;
  p.height = height;
  p.x = x;
  p.y = y;
  // An empty vector leaves the stream empty, which is how a picture holding fewer bytes than its
  // size is made.
  if (!pixels.empty()) p.pixels.Write(pixels.data(), static_cast<uint32_t>(pixels.size()));
  return p;
}

// Writes width, height, x and y as little-endian 32-bit words (negative positions as their bit
// patterns), then width x height x 4 pixel bytes. Inputs and results use this one layout, so
// results compare directly with the reference file.
void Append(std::vector<uint8_t>& out, PlacedPicture& p) {
  for (uint32_t w : {p.width, p.height, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y)})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  out.insert(out.end(), p.pixels.Data(), p.pixels.Data() + size_t{p.width} * p.height * 4);
}

// Random pixels whose alpha is often 0 or 255, so that cropping, covering
// and every truncation step are reached.
std::vector<uint8_t> Noise(std::mt19937& random, uint32_t count, bool clear) {
  std::vector<uint8_t> pixels(size_t{count} * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<uint8_t>(random());
    const uint32_t pick = random() % 4;
    // Alpha is 0 for a quarter of pixels and 255 for another quarter, and random otherwise.
    // `clear` makes every alpha 0, so the picture counts as a single transparent pixel.
    pixels[i + 3] = clear ? 0 : pick == 0 ? 0 : pick == 1 ? 255 : static_cast<uint8_t>(random());
  }
  return pixels;
}

// Every pixel of every pair against numpy's float32 blend.
TEST(ComposePictures, MatchesTheSinglePrecisionReference) {
  // A fixed seed makes every run build the same pictures.
  std::mt19937 random(115);
  std::vector<std::pair<PlacedPicture, PlacedPicture>> pairs;
  // All 256 x 256 alpha pairs, with random colours.
  std::vector<uint8_t> top = Noise(random, 256 * 256, false), bottom = Noise(random, 256 * 256, false);
  for (uint32_t i = 0; i < 256 * 256; ++i) {
    // At pixel i the top alpha is i % 256 and the bottom alpha is i / 256. For example, i = 513
    // pairs top 1 with bottom 2, so all 65536 pairs meet once at the same position.
    top[i * 4 + 3] = static_cast<uint8_t>(i % 256);
    bottom[i * 4 + 3] = static_cast<uint8_t>(i / 256);
  }
  // Without this, the bottom's first row (i < 256) and the top's first column would all have alpha
  // 0 and be cropped, shifting the result away from 256 x 256.
  top[3] = bottom[3] = 1;  // no border of alpha 0 to crop away
  pairs.emplace_back(Picture(256, 256, 0, 0, top), Picture(256, 256, 0, 0, bottom));
  for (int n = 0; n < 60; ++n) {
    const auto size = [&] { return 1 + random() % 40; };
    const auto place = [&] { return static_cast<int32_t>(random() % 101) - 50; };
    const uint32_t tw = size(), th = size(), bw = size(), bh = size();
    // Sides run from 1 to 40 and positions from -50 to 50. The top is clear for n = 3, 20, 37 and
    // 54, and the bottom for n = 5, 18, 31, 44 and 57.
    pairs.emplace_back(Picture(tw, th, place(), place(), Noise(random, tw * th, n % 17 == 3)),
                       Picture(bw, bh, place(), place(), Noise(random, bw * bh, n % 13 == 5)));
  }
  TempDir dir;
  std::vector<uint8_t> in;
  for (auto& [t, b] : pairs) {
    Append(in, t);
    Append(in, b);
  }
  testing_support::WriteFileBytes(dir.path() / "in", in);
  ASSERT_EQ(testing_support::RunPythonFile(
                "tests/merge/blend_reference.py", {(dir.path() / "in").string(), (dir.path() / "out").string()}),
            0);
  const auto expected = testing_support::ReadFileBytes(dir.path() / "out");

  std::vector<uint8_t> ours;
  for (auto& [t, b] : pairs) {
    PlacedPicture out;
    ASSERT_TRUE(ComposePictures(t, b, out));
    Append(ours, out);
  }
  ASSERT_EQ(ours.size(), expected.size());
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    // Counts the differing bytes and keeps the index of the first, so a failure points to one
    // pixel.
    if (ours[i] != expected[i] && differing++ == 0) first = i;
  }
  EXPECT_EQ(differing, 0u) << "first at byte " << first;
}

TEST(ComposePictures, OpaqueTopCoversAndClearTopKeepsAlpha) {
  const std::vector<uint8_t> red = {0, 0, 200, 255}, faint = {40, 80, 120, 3};
  PlacedPicture out;
  // Opaque over anything: the top pixel exactly.
  ASSERT_TRUE(ComposePictures(Picture(1, 1, 0, 0, red), Picture(1, 1, 0, 0, faint), out));
  EXPECT_EQ(std::vector<uint8_t>(out.pixels.Data(), out.pixels.Data() + 4), red);
  // A clear top picture counts as one clear pixel at its position; over a
  // visible bottom pixel it keeps that pixel's alpha, while low alpha
  // lowers its colours.
  ASSERT_TRUE(ComposePictures(Picture(2, 1, 0, 0, {9, 9, 9, 0, 9, 9, 9, 0}), Picture(1, 1, 1, 0, faint), out));
  EXPECT_EQ(out.width, 2u);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(std::vector<uint8_t>(out.pixels.Data(), out.pixels.Data() + 4), std::vector<uint8_t>(4, 0));
  EXPECT_EQ(out.pixels.Data()[7], 3);
  EXPECT_LT(out.pixels.Data()[4], 40);
}

TEST(ComposePictures, Geometry) {
  struct Case {
    int32_t tx, ty, bx, by;
    bool fits;
    uint32_t width, height;
    int32_t x, y;
  };
  const Case cases[] = {
      {5, 5, 0, 0, true, 15, 15, 0, 0},
      {-20, 3, 4, -7, true, 34, 20, -20, -7},
      {INT32_MAX - 5, 0, INT32_MAX - 9, 0, true, 14, 10, INT32_MAX - 9, 0},
      {INT32_MIN, 0, INT32_MIN + 65525, 0, true, 65535, 10, INT32_MIN, 0},
      {INT32_MIN, 0, INT32_MIN + 65526, 0, false, 0, 0, 0, 0},  // 65536 wide
      {INT32_MIN, INT32_MIN, INT32_MAX - 9, INT32_MAX - 9, false, 0, 0, 0, 0},
      {0, 0, 16375, 16375, false, 0, 0, 0, 0},                  // past the picture size limit
  };
  const std::vector<uint8_t> square(10 * 10 * 4, 0xFF);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tx) + ", " + std::to_string(c.bx));
    // `out` starts as a distinct 1 x 1 picture at (7, 7), so a refused call can be seen to leave
    // it untouched.
    PlacedPicture out = Picture(1, 1, 7, 7, {1, 2, 3, 4});
    const bool fits = ComposePictures(Picture(10, 10, c.tx, c.ty, square), Picture(10, 10, c.bx, c.by, square), out);
    ASSERT_EQ(fits, c.fits);
    if (!fits) {
      EXPECT_EQ(out.width, 1u);
      EXPECT_EQ(out.x, 7);
      continue;
    }
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
    EXPECT_EQ(out.x, c.x);
    EXPECT_EQ(out.y, c.y);
    EXPECT_EQ(out.pixels.GetSize(), c.width * c.height * 4);
  }
  PlacedPicture out;
  // The 10 x 10 top holds 4 bytes instead of 400, so the call is refused.
  EXPECT_FALSE(ComposePictures(Picture(10, 10, 0, 0, {1, 2, 3, 4}), Picture(1, 1, 0, 0, {1, 2, 3, 4}), out));
}

}  // namespace
