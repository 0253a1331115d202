/*
 * Checks the pixel conversions against reference files that a Python script writes from the bit
 * layouts, and against a few values worked by hand. It also checks the edges of stream size and
 * format code, and SwizzleColor on each channel order.
 */
#include "formats/pixel/PixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "formats/pixel/testing/PictureTesting.h"

namespace {

KaMemStream StreamOf(const std::vector<uint8_t>& bytes) {
  KaMemStream s;
  if (!bytes.empty()) s.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  s.Seek(0, kSeekBegin);
  return s;
}

std::vector<uint8_t> Content(KaMemStream& s) { return {s.Data(), s.Data() + s.GetSize()}; }

// The value is stored low byte first, as the conversion reads it, and the single 32-bit result is
// read back as a native value.
uint32_t ExpandOne(uint16_t value, uint32_t format) {
  KaMemStream s = StreamOf({static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
  EXPECT_TRUE(ConvertTo32Bit(s, format));
  EXPECT_EQ(s.GetSize(), 4u);
  uint32_t pixel = 0;
  std::memcpy(&pixel, s.Data(), 4);
  return pixel;
}

struct Conversion {
  const char* name;
  uint32_t format;
};
// Each name is also the stem of the reference files: name.bgra holds the expansion and
// name.reduced the reduction.
constexpr Conversion kConversions[] = {
    {"a4r4g4b4", kPixelA4R4G4B4}, {"r5g6b5", kPixelR5G6B5}, {"a1r5g5b5", kPixelA1R5G5B5}};

// Every 16-bit value of each format, and random 32-bit pixels reduced, against
// the reference written from the bit layouts.
TEST(PixelFormat, MatchesReferenceForEveryValue) {
  testing_support::TempDir dir;
  picture_testing::RunPictureScript("pixel_reference.py", {dir.path().string()});
  std::vector<uint8_t> all(65536 * 2);
  // All 65536 values in order, so expanded pixel i comes from value i. With a width of 256, a
  // mismatch at (x, y) means value y x 256 + x.
  for (uint32_t v = 0; v < 65536; ++v) all[2 * v] = static_cast<uint8_t>(v), all[2 * v + 1] = static_cast<uint8_t>(v >> 8);
  const auto sample = testing_support::ReadFileBytes(dir.path() / "sample.bgra");
  for (const Conversion& c : kConversions) {
    SCOPED_TRACE(c.name);
    KaMemStream expanded = StreamOf(all);
    ASSERT_TRUE(ConvertTo32Bit(expanded, c.format));
    EXPECT_EQ(expanded.Tell(), 0u);
    const auto expected = testing_support::ReadFileBytes(dir.path() / (std::string(c.name) + ".bgra"));
    EXPECT_TRUE(picture_testing::SamePixels(expanded.Data(), expanded.GetSize(), expected, 256));

    KaMemStream reduced = StreamOf(sample);
    ASSERT_TRUE(ConvertFrom32Bit(c.format, reduced));
    EXPECT_EQ(Content(reduced), testing_support::ReadFileBytes(dir.path() / (std::string(c.name) + ".reduced")));
  }
}

TEST(PixelFormat, NotableValues) {
  struct Case {
    uint16_t value;
    uint32_t format;
    uint32_t pixel;
  };
  // 0xF0F0 splits into alpha F, red 0, green F and blue 0, hence 0xFF00FF00. 0x8001 has blue 1,
  // and trunc(1 / 31 x 255) = 8. 0x7FFF has every colour bit but no alpha bit, hence 0.
  const Case cases[] = {
      {0xF0F0, kPixelA4R4G4B4, 0xFF00FF00},  // bytes 00 FF 00 FF
      {0xFFFF, kPixelR5G6B5, 0xFFFFFFFF},     {0x0000, kPixelR5G6B5, 0xFF000000},
      {0x7FFF, kPixelA1R5G5B5, 0x00000000},   {0x8000, kPixelA1R5G5B5, 0xFF000000},
      {0x8001, kPixelA1R5G5B5, 0xFF000008},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandOne(c.value, c.format), c.pixel) << std::hex << c.value;
}

TEST(PixelFormat, ConversionEdges) {
  // A8R8G8B8 both ways leaves the bytes as they are.
  const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9};
  KaMemStream same = StreamOf(bytes);
  EXPECT_TRUE(ConvertFrom32Bit(kPixelA8R8G8B8, same));
  EXPECT_TRUE(ConvertTo32Bit(same, kPixelA8R8G8B8));
  EXPECT_EQ(Content(same), bytes);
  // Unknown codes: true and untouched one way, false and untouched the other.
  EXPECT_TRUE(ConvertFrom32Bit(7, same));
  EXPECT_FALSE(ConvertTo32Bit(same, 5));
  EXPECT_FALSE(ConvertTo32Bit(same, 0));
  EXPECT_EQ(Content(same), bytes);
  // A trailing partial pixel is dropped; a stream with no whole pixel fails.
  KaMemStream odd = StreamOf({0xFF, 0xFF, 0xAB});
  EXPECT_TRUE(ConvertTo32Bit(odd, kPixelR5G6B5));
  EXPECT_EQ(odd.GetSize(), 4u);
  KaMemStream tiny = StreamOf({0xAB});
  EXPECT_FALSE(ConvertTo32Bit(tiny, kPixelR5G6B5));
  // The failed call leaves the byte in place.
  EXPECT_EQ(Content(tiny), std::vector<uint8_t>{0xAB});
  KaMemStream empty;
  EXPECT_FALSE(ConvertTo32Bit(empty, kPixelA4R4G4B4));
  // Six bytes are one whole 32-bit pixel and two bytes left over, so one 16-bit pixel of 2 bytes
  // remains.
  KaMemStream partial = StreamOf({1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(ConvertFrom32Bit(kPixelA1R5G5B5, partial));
  EXPECT_EQ(partial.GetSize(), 2u);
}

TEST(PixelFormat, SwizzleColor) {
  struct Case {
    uint32_t color, from, to, result;
  };
  // 0x11223344 read as ARGB has alpha 0x11, red 0x22, green 0x33 and blue 0x44. An unknown target
  // gives 0xFFFFFFFF, and an unknown source reads every channel as 0.
  const Case cases[] = {
      {0x11223344, kColorARGB, kColorABGR, 0x11443322},  // red and blue change places
      {0x11223344, kColorARGB, kColorRGBA, 0x22334411},  {0x11223344, kColorARGB, kColorBGRA, 0x44332211},
      {0x22334411, kColorRGBA, kColorARGB, 0x11223344},  {0x44332211, kColorBGRA, kColorABGR, 0x11443322},
      {0x11223344, kColorARGB, 5, 0xFFFFFFFF},           {0x11223344, 0, kColorARGB, 0x00000000},
  };
  for (const Case& c : cases) EXPECT_EQ(SwizzleColor(c.color, c.from, c.to), c.result) << c.from << "->" << c.to;
}

}  // namespace
