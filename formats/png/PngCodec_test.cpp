/*
 * Tests the PNG codec against outside tools. DecodePng is run on fixtures that a Python script
 * made and decoded. EncodePng writes files that a checking script reads back, and the test then
 * decodes them here too. Refusals are tested with bad arguments and with FullStream, which runs
 * out of room at chosen points in the output.
 */
#include "formats/png/PngCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "formats/pixel/testing/PictureTesting.h"
#include "formats/png/PngStored.h"

namespace {

using picture_testing::Case;
using picture_testing::StreamOf;

// The same seed gives the same bytes, so each case's picture can be repeated.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// A stream that takes `room` bytes and then refuses every write.
class FullStream final : public KaIStream {
 public:
  explicit FullStream(uint32_t room) : room_(room) {}
  const char* GetTypeName() const override { return "FullStream"; }
  uint32_t GetFlags() const override { return kStreamWritable; }
  bool Open() override { return true; }
  bool Clear() override { return true; }
  bool IsEof() override { return true; }
  bool ReadTo(KaIStream&, uint32_t) override { return false; }
  bool Read(void*, uint32_t) override { return false; }
  bool WriteFrom(KaIStream&, uint32_t) override { return false; }
  // A write larger than the room left fails whole, so nothing is ever partly written.
  bool Write(const void*, uint32_t count) override {
    if (count > room_) return false;
    room_ -= count;
    return true;
  }
  // SetSize and Reserve fail, but PngFileWriter reserves only on KaMemStream streams, so every
  // write here reaches Write.
  bool SetSize(uint32_t) override { return false; }
  bool Reserve(uint32_t) override { return false; }
  bool Flush() override { return true; }
  bool Seek(uint32_t, uint32_t) override { return false; }
  uint32_t GetSize() override { return 0; }
  uint32_t GetCapacity() override { return 0; }
  uint32_t Tell() override { return 0; }
  bool Unlock() override { return false; }

 private:
  uint32_t room_;
};

TEST(DecodePng, MatchesPillow) {
  testing_support::TempDir dir;
  // Each fixture case either has result "fail" or has a .bgra file holding the pixels Pillow
  // decoded.
  for (const Case& c : picture_testing::BuildCases("png_fixtures.py", dir.path())) {
    SCOPED_TRACE(c.name);
    KaMemStream file = StreamOf(testing_support::ReadFileBytes(dir.path() / (c.name + ".png")));
    file.Seek(5, kSeekBegin);  // decoding starts at the beginning whatever the position
    // The pixels start non-empty and the size starts at 77, so the test can see that a decode
    // clears the output and that a failed one leaves the width untouched.
    KaMemStream pixels = StreamOf({1, 2, 3});
    uint32_t width = 77, height = 77;
    std::string error;
    const bool decoded = DecodePng(file, pixels, width, height, &error);
    if (c.result == "fail") {
      EXPECT_FALSE(decoded);
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(pixels.GetSize(), 0u);
      EXPECT_EQ(width, 77u);
      continue;
    }
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    const auto expected = testing_support::ReadFileBytes(dir.path() / (c.name + ".bgra"));
    EXPECT_TRUE(picture_testing::SamePixels(pixels.Data(), pixels.GetSize(), expected, c.width));
  }
}

// Written files pass pngcheck, read back in Pillow as the pixels given, and
// read back in our decoder the same; level 0 stores the rows uncompressed.
TEST(EncodePng, FilesPassPngcheckAndPillow) {
  testing_support::TempDir dir;
  struct Case {
    uint32_t width, height;
    int level;
  };
  // Small and large pictures at every kind of level, and two uncompressed ones
  // of several stored blocks, one of rows longer than a block.
  const Case cases[] = {{31, 17, 0},    {31, 17, -1},  {64, 64, 6},  {64, 64, 9},     {1, 1, 0},    {300, 2, 1},
                        {300, 220, 6},  {300, 220, -1}, {256, 256, 1}, {1000, 70, 9}, {300, 220, 0}, {17000, 2, 0}};
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<uint32_t> sizes;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Smooth rows with random alpha: compressible, and every alpha value shows.
    std::vector<uint8_t> picture = Noise(size_t{c.width} * c.height * 4, static_cast<uint32_t>(i));
    // B and G hold the column: pixel 33 of a 31-wide picture gets 33 % 31 = 2. R and A stay
    // random.
    for (size_t p = 0; p < picture.size(); p += 4) picture[p] = picture[p + 1] = static_cast<uint8_t>(p / 4 % c.width);
    const std::string path = dir.Narrow("picture" + std::to_string(i) + ".png");
    {
      // The block closes the file before the script reads it.
      KaOFileStream file(dir.Wide("picture" + std::to_string(i) + ".png"));
      std::string error;
      ASSERT_TRUE(EncodePng(file, picture.data(), c.width, c.height, c.level, &error)) << error;
      ASSERT_TRUE(file.Flush());
    }
    paths.push_back(path);
    pictures.push_back(std::move(picture));
    sizes.push_back(static_cast<uint32_t>(testing_support::ReadFileBytes(path).size()));
  }
  // One run of the script checks every file and prints path, mode, width and height for each in
  // order; they are read back below in the same order.
  std::istringstream report(picture_testing::RunPictureScript("check_png.py", paths));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(paths[i]);
    std::string path, mode;
    uint32_t width = 0, height = 0;
    report >> path >> mode >> width >> height;
    EXPECT_EQ(mode, "RGBA");
    EXPECT_EQ(width, cases[i].width);
    EXPECT_EQ(height, cases[i].height);
    // Compares the pixels the script wrote beside each file with the picture that was given.
    EXPECT_TRUE(picture_testing::SamePixels(testing_support::ReadFileBytes(path + ".bgra").data(),
                                            pictures[i].size(), pictures[i], width));
    KaMemStream file = StreamOf(testing_support::ReadFileBytes(path));
    KaMemStream decoded;
    ASSERT_TRUE(DecodePng(file, decoded, width, height));
    EXPECT_TRUE(picture_testing::SamePixels(decoded.Data(), decoded.GetSize(), pictures[i], width));
    if (cases[i].level == 0) {
      // Stored output is larger than the raw pixels, since nothing is compressed and chunk and
      // block headers are added.
      EXPECT_GT(sizes[i], pictures[i].size());
      EXPECT_EQ(sizes[i], StoredPngBytes(cases[i].width, cases[i].height));
    }
  }
  // Compares case 3 (64 x 64 at level 9) with case 2 (64 x 64 at level 6).
  EXPECT_LT(sizes[3], sizes[2] + 1);  // level 9 is no larger than level 6
}

TEST(EncodePng, RefusesWhatItCannotWrite) {
  const std::vector<uint8_t> pixel(4, 0xFF);
  KaMemStream out;
  std::string error;
  EXPECT_FALSE(EncodePng(out, pixel.data(), 0, 1, 0, &error));
  EXPECT_FALSE(EncodePng(out, pixel.data(), 1, 0, 0, &error));
  EXPECT_FALSE(EncodePng(out, nullptr, 1, 1, 0, &error));
  EXPECT_FALSE(EncodePng(out, pixel.data(), 1, 1, 10, &error));
  EXPECT_FALSE(EncodePng(out, pixel.data(), 1, 1, -2, &error));
  // 65536 x 65536 x 4 bytes is 2^34 bytes, which the picture size check refuses.
  EXPECT_FALSE(EncodePng(out, pixel.data(), 0x10000, 0x10000, 0, &error));
  // None of the refusals writes a byte.
  EXPECT_EQ(out.GetSize(), 0u);
  // A write that fails half way is a failure, with the reason kept: in the
  // header, in the image data, and in the last chunk.
  const std::vector<uint8_t> picture = Noise(64 * 64 * 4, 9);
  for (int level : {0, 6}) {
    KaMemStream whole;
    ASSERT_TRUE(EncodePng(whole, picture.data(), 64, 64, level));
    const uint32_t size = whole.GetSize();
    // At level 6, PngFileWriter writes the signature, IHDR and IDAT start as one 41-byte write, so
    // rooms 0 and 40 fail there; size / 2 fails inside the image data and size - 1 at the last
    // write.
    for (uint32_t room : {0u, 40u, size / 2, size - 1}) {
      FullStream full(room);
      error.clear();
      EXPECT_FALSE(EncodePng(full, picture.data(), 64, 64, level, &error)) << room;
      EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    }
    // Room of exactly the file's size succeeds, so the refusals above come from lack of room
    // alone.
    FullStream enough(size);
    EXPECT_TRUE(EncodePng(enough, picture.data(), 64, 64, level, &error)) << error;
  }
}

}  // namespace
