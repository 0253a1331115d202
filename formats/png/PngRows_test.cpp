#include "formats/png/PngRows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/cpu/CpuFeatures.h"

namespace {

// The vector loops choose the same filters and make the same bytes as the
// plain ones (the files written with them are checked against Pillow in
// PngCodec_test), on rows whose length is no multiple of the vector width.
TEST(PngRows, VectorAndPlainLoopsFilterAlike) {
  const uint32_t width = 203, height = 40;
  std::vector<uint8_t> picture(size_t{width} * height * 4);
  std::mt19937 rng(7);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 4 == 3 ? rng() : i / 997);
  std::vector<uint8_t> vector(FilteredRowsSize(width, height)), plain(vector.size());
  FilterRows(picture.data(), width, height, vector.data());
  cpuVectorLoopsAllowed = false;
  FilterRows(picture.data(), width, height, plain.data());
  cpuVectorLoopsAllowed = true;
  EXPECT_EQ(vector, plain);
  for (uint32_t y = 0; y < height; ++y) EXPECT_LE(vector[y * (width * 4 + 1)], 4) << "filter of row " << y;
}

}  // namespace
