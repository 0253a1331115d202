#include "formats/png/PngImageData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <thread>
#include <vector>

#include "common/cpu/CpuFeatures.h"

namespace {

// The image data is one zlib stream that inflates to the filtered rows, and
// its bytes depend neither on how many threads made it, nor on whether the
// vector loops ran, nor on what the threads compressed before: each level,
// after the others, gives what a thread that never compressed gives.
TEST(PngImageData, SameStreamWhateverTheThreads) {
  const uint32_t width = 200, height = 300;
  std::vector<uint8_t> picture(size_t{width} * height * 4);
  std::mt19937 rng(7);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 4 == 3 ? rng() : i / 997);
  std::vector<uint8_t> one, four, plain;
  ASSERT_TRUE(CompressImageData(picture.data(), width, height, 6, 1, one));
  ASSERT_TRUE(CompressImageData(picture.data(), width, height, 6, 4, four));
  EXPECT_EQ(one, four);
  cpuVectorLoopsAllowed = false;
  const bool plainMade = CompressImageData(picture.data(), width, height, 6, 4, plain);
  cpuVectorLoopsAllowed = true;
  ASSERT_TRUE(plainMade);
  EXPECT_EQ(one, plain) << "the plain loops filter the rows otherwise";
  std::vector<uint8_t> rows((size_t{width} * 4 + 1) * height + 1);
  uLongf size = static_cast<uLongf>(rows.size());
  ASSERT_EQ(uncompress(rows.data(), &size, one.data(), static_cast<uLong>(one.size())), Z_OK);
  EXPECT_EQ(size, rows.size() - 1);
  for (uint32_t y = 0; y < height; ++y) EXPECT_LE(rows[y * (width * 4 + 1)], 4) << "filter of row " << y;

  for (int level : {1, 9, 6}) {
    std::vector<uint8_t> fresh, reused;
    std::thread([&] { CompressImageData(picture.data(), width, height, level, 1, fresh); }).join();
    ASSERT_TRUE(CompressImageData(picture.data(), width, height, level, 4, reused));
    EXPECT_EQ(fresh, reused) << "level " << level;
  }
}

}  // namespace
