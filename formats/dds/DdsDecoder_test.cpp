/*
 * Checks DdsDecoder against fixtures that a Python script writes into a temporary directory. Each
 * case names a file and says whether loading must fail, succeed with no pixels, or give pixels
 * equal to a reference .bgra file.
 */
#include "formats/dds/DdsDecoder.h"

#include <gtest/gtest.h>

#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "formats/pixel/testing/PictureTesting.h"

namespace {

using picture_testing::Case;
using picture_testing::StreamOf;

// Every case of the independent builder: block formats against Pillow,
// uncompressed layouts against Pillow or the builder's reference, and the
// files that must be refused; with the vector loops and the plain ones.
TEST(DdsDecoder, MatchesIndependentDecoders) {
  testing_support::TempDir dir;
  const std::vector<Case> cases = picture_testing::BuildCases("dds_fixtures.py", dir.path());
  picture_testing::WithAndWithoutVectorLoops([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      KaMemStream file = StreamOf(testing_support::ReadFileBytes(dir.path() / (c.name + ".dds")));
      // A fresh decoder for each case, so no state carries over between cases.
      DdsDecoder decoder;
      const bool loaded = decoder.Load(file);
      // A refused file must leave an error message and an empty picture.
      if (c.result == "fail") {
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(decoder.error.empty());
        EXPECT_EQ(decoder.pixels.GetSize(), 0u);
        continue;
      }
      ASSERT_TRUE(loaded) << decoder.error;
      EXPECT_EQ(decoder.width, c.width);
      EXPECT_EQ(decoder.height, c.height);
      // The header is accepted but nothing is decoded, as for an RGB layout outside the mask
      // table; width and height must still match.
      if (c.result == "empty") {
        EXPECT_EQ(decoder.pixels.GetSize(), 0u);
        continue;
      }
      const auto expected = testing_support::ReadFileBytes(dir.path() / (c.name + ".bgra"));
      EXPECT_TRUE(picture_testing::SamePixels(decoder.pixels.Data(), decoder.pixels.GetSize(), expected, c.width));
    }
  });
}

TEST(DdsDecoder, ReloadEmptiesThePreviousPicture) {
  testing_support::TempDir dir;
  picture_testing::RunPictureScript("dds_fixtures.py", {dir.path().string()});
  DdsDecoder decoder;
  // A successful load first, so the failing load below has a picture and size to clear.
  KaMemStream good = StreamOf(testing_support::ReadFileBytes(dir.path() / "DXT1_5x3.dds"));
  ASSERT_TRUE(decoder.Load(good));
  KaMemStream bad = StreamOf(testing_support::ReadFileBytes(dir.path() / "truncated_blocks.dds"));
  EXPECT_FALSE(decoder.Load(bad));
  // The refusal must clear the width and pixels left by the earlier success.
  EXPECT_EQ(decoder.width, 0u);
  EXPECT_EQ(decoder.pixels.GetSize(), 0u);
}

}  // namespace
