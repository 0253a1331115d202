#include "formats/gif/OctreeQuantizer.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

namespace {

// Pixels from 0xAARRGGBB values.
std::vector<uint8_t> Bgra(const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> out;
  for (uint32_t c : argb) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(static_cast<uint8_t>(c >> 24));
  }
  return out;
}

uint32_t Entry(const QuantizedFrame& q, uint32_t index) {
  return uint32_t{q.palette[index * 3]} << 16 | uint32_t{q.palette[index * 3 + 1]} << 8 | q.palette[index * 3 + 2];
}

QuantizedFrame Quantize(const std::vector<uint32_t>& argb, uint32_t background) {
  const std::vector<uint8_t> pixels = Bgra(argb);
  return OctreeQuantizer::Quantize(pixels.data(), static_cast<uint32_t>(argb.size()), 1, background);
}

TEST(OctreeQuantizer, FewColoursStayExactInDepthFirstOrder) {
  // Root children: black in slot 0, 0x800000 in slot 4, white in slot 7.
  const QuantizedFrame q = Quantize({0xFFFFFFFF, 0xFF000000, 0xFF800000, 0xFF000000}, 0xFF123456);
  ASSERT_EQ(q.paletteCount, 4u);
  ASSERT_EQ(q.palette.size(), 12u);
  EXPECT_EQ(Entry(q, 0), 0x000000u);
  EXPECT_EQ(Entry(q, 1), 0x800000u);
  EXPECT_EQ(Entry(q, 2), 0xFFFFFFu);
  EXPECT_EQ(q.indices, (std::vector<uint8_t>{2, 0, 1, 0}));
  EXPECT_FALSE(q.transparent);
  // The background has no leaf and there is a free entry: it takes the last one.
  EXPECT_EQ(q.transparentIndex, 3u);
  EXPECT_EQ(Entry(q, 3), 0x123456u);
}

TEST(OctreeQuantizer, OpaqueBackgroundIndexCases) {
  // The background's own leaf.
  QuantizedFrame q = Quantize({0xFF00FF00, 0xFF0000FF}, 0xFF0000FF);
  EXPECT_EQ(q.paletteCount, 2u);
  EXPECT_EQ(q.transparentIndex, 0u);  // blue sorts before green
  EXPECT_EQ(q.indices, (std::vector<uint8_t>{1, 0}));
  // A single leaf still makes a palette of two.
  q = Quantize({0xFF101010}, 0xFF101010);
  EXPECT_EQ(q.paletteCount, 2u);
  EXPECT_EQ(q.transparentIndex, 0u);
  // A full palette without the background: the first pixel's leaf.
  q = Quantize({0xFF00FF00, 0xFF0000FF}, 0xFFFF0000);
  EXPECT_EQ(q.transparentIndex, 1u);
  // Fully transparent pixels of an opaque background take its colour.
  q = Quantize({0x00FFFFFF, 0xFF000000}, 0xFF0000FF);
  EXPECT_EQ(Entry(q, q.indices[0]), 0x0000FFu);
}

TEST(OctreeQuantizer, TransparentPixelsNeverShareAVisibleColour) {
  // The background colour itself is drawn opaque beside transparent pixels.
  const QuantizedFrame q = Quantize({0xFFFF00FF, 0x00000000, 0xFF00FF00}, 0x00FF00FF);
  ASSERT_TRUE(q.transparent);
  EXPECT_EQ(q.paletteCount, 4u);
  EXPECT_EQ(q.indices[1], q.transparentIndex);
  EXPECT_NE(q.indices[0], q.transparentIndex);
  EXPECT_NE(q.indices[2], q.transparentIndex);
  EXPECT_EQ(Entry(q, q.indices[0]), 0xFF00FFu);
  EXPECT_EQ(Entry(q, q.transparentIndex), 0xFF00FFu);

  // Nothing visible: one entry, the background, in a palette of two.
  const QuantizedFrame empty = Quantize({0x00000000, 0x00123456}, 0x00FF00FF);
  EXPECT_TRUE(empty.transparent);
  EXPECT_EQ(empty.paletteCount, 2u);
  EXPECT_EQ(empty.transparentIndex, 0u);
  EXPECT_EQ(Entry(empty, 0), 0xFF00FFu);
  EXPECT_EQ(empty.indices, (std::vector<uint8_t>{0, 0}));
}

TEST(OctreeQuantizer, TransparentBackgroundKeepsTwoHundredFiftySixOpaqueColours) {
  std::vector<uint32_t> argb;
  // Distinct in bits 7 to 1 (bit 0 never tells colours apart).
  for (uint32_t i = 0; i < 256; ++i) {
    argb.push_back(0xFF000000u | (i & 127) * 2 << 16 | (255 - i) << 8 | ((i >> 7) * 2 + 0x40));
  }
  const QuantizedFrame q = Quantize(argb, 0x00FF00FF);
  EXPECT_FALSE(q.transparent);  // no pixel needs it, and no entry is free
  ASSERT_EQ(q.paletteCount, 256u);
  for (size_t i = 0; i < argb.size(); ++i) EXPECT_EQ(Entry(q, q.indices[i]), argb[i] & 0xFFFFFF) << i;

  // With one transparent pixel the visible colours share 255 entries.
  argb.push_back(0);
  const QuantizedFrame t = Quantize(argb, 0x00FF00FF);
  ASSERT_TRUE(t.transparent);
  EXPECT_EQ(t.transparentIndex, 255u);
  EXPECT_EQ(t.indices.back(), 255u);
  for (size_t i = 0; i + 1 < argb.size(); ++i) EXPECT_NE(t.indices[i], 255u) << i;
}

TEST(OctreeQuantizer, ReductionFoldsTheDeepestLeastUsedNodeIntoTheAverage) {
  // 255 colours that part at bit 2 or above, black, and one more colour that
  // parts from black only at bit 1. Black and its neighbour are used most,
  // yet their level-1 node is the deepest with two leaves, so they merge.
  std::vector<uint32_t> argb;
  for (uint32_t r = 0; r < 64; ++r) {
    for (uint32_t g = 0; g < 4 && argb.size() < 255; ++g) argb.push_back(0xFF000000u | (r * 4) << 16 | (g * 4 + 16) << 8);
  }
  for (int i = 0; i < 30; ++i) argb.push_back(0xFF000000u);
  for (int i = 0; i < 10; ++i) argb.push_back(0xFF020000u);
  const QuantizedFrame q = Quantize(argb, 0xFFFFFFFF);
  ASSERT_EQ(q.paletteCount, 256u);
  const uint8_t black = q.indices[255];
  EXPECT_EQ(q.indices.back(), black);
  EXPECT_EQ(Entry(q, black), 0x000000u);  // (0 x 30 + 2 x 10) / 40 truncates to 0
  for (size_t i = 0; i < 255; ++i) EXPECT_EQ(Entry(q, q.indices[i]), argb[i] & 0xFFFFFF) << i;
}

TEST(OctreeQuantizer, EveryEntryIsTheAverageOfItsPixels) {
  std::vector<uint32_t> argb;
  uint32_t x = 7;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245 + 12345;
    argb.push_back(0xFF000000u | (x >> 8));
  }
  const QuantizedFrame q = Quantize(argb, 0xFF000000);
  ASSERT_EQ(q.paletteCount, 256u);
  std::map<uint8_t, std::array<uint64_t, 4>> sums;
  for (size_t i = 0; i < argb.size(); ++i) {
    auto& s = sums[q.indices[i]];
    s[0] += (argb[i] >> 16) & 0xFF;
    s[1] += (argb[i] >> 8) & 0xFF;
    s[2] += argb[i] & 0xFF;
    s[3] += 1;
  }
  EXPECT_GT(sums.size(), 200u);
  for (const auto& [index, s] : sums) {
    const uint32_t mean = static_cast<uint32_t>(s[0] / s[3] << 16 | s[1] / s[3] << 8 | s[2] / s[3]);
    EXPECT_EQ(Entry(q, index), mean) << int{index};
  }
}

}  // namespace
