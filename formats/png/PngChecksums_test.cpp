#include "formats/png/PngChecksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <utility>
#include <vector>

#include "formats/pixel/testing/PictureTesting.h"

namespace {

// Every length up to a few vector runs, at every alignment, continued from
// other checksums, against zlib's own code; with the vector loops and the
// plain ones. All-0xFF bytes are the largest
// sums the Adler-32 lanes must hold without overflowing.
TEST(PngChecksums, MatchZlib) {
  std::mt19937 rng(20260);
  std::vector<uint8_t> noise(12000 + 64);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  const std::vector<uint8_t> full(12000 + 64, 0xFF);
  const std::vector<size_t> lengths = [] {
    std::vector<size_t> v;
    for (size_t n = 0; n <= 300; ++n) v.push_back(n);
    for (size_t n : {1023, 1024, 1025, 5551, 5552, 5553, 5584, 11104, 11105, 12000}) v.push_back(n);
    return v;
  }();
  picture_testing::WithAndWithoutVectorLoops([&] {
    for (const std::vector<uint8_t>* bytes : {&std::as_const(noise), &full}) {
      for (size_t offset = 0; offset < 32; offset += 7) {
        for (size_t n : lengths) {
          const uint8_t* p = bytes->data() + offset;
          SCOPED_TRACE(testing::Message() << "length " << n << " at " << offset);
          ASSERT_EQ(PngCrc32(0, p, n), crc32_z(0, p, n));
          ASSERT_EQ(PngCrc32(0x12345678, p, n), crc32_z(0x12345678, p, n));
          ASSERT_EQ(PngAdler32(1, p, n), adler32_z(1, p, n));
          ASSERT_EQ(PngAdler32(0xFFF0FFF0, p, n), adler32_z(0xFFF0FFF0, p, n));
        }
      }
    }
  });
}

}  // namespace
