#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/options/ExtractOptions.h"
#include "formats/pixel/testing/PictureTesting.h"
#include "formats/render/PictureBuffer.h"
#include "formats/render/RenderSize.h"

namespace {

// One line of render_fixtures.py's cases.txt.
struct RenderCase {
  std::string entry;
  uint32_t frame = 0;
  std::string options;
  std::string result;
  uint32_t width = 0, height = 0;
};

// The builder's archive, opened and parsed, with its cases.
class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    picture_testing::RunPictureScript("render_fixtures.py", {dir_.path().string()});
    std::ifstream in(dir_.path() / "cases.txt");
    for (RenderCase c; in >> c.entry >> c.frame >> c.options >> c.result >> c.width >> c.height;) cases_.push_back(c);
    ASSERT_FALSE(cases_.empty());
    ASSERT_TRUE(vro_.Open(dir_.Wide("render.vro"))) << vro_.LastError();
    ASSERT_TRUE(vro_.Parse()) << vro_.LastError();
  }

  // The options of a case: an option string, where PALETTEGRID=W,H,X,Y stands
  // for the grid bit, which only the page's picture requests set.
  static VRO_EXOPT Options(const std::string& text) {
    VRO_EXOPT options;
    ParseExtractOptions(Utf8ToWide(text), options);
    const auto at = text.find("PALETTEGRID=");
    if (at != std::string::npos) {
      unsigned w = 0, h = 0, x = 0, y = 0;
      EXPECT_EQ(std::sscanf(text.c_str() + at, "PALETTEGRID=%u,%u,%u,%u", &w, &h, &x, &y), 4);
      options.flags |= EXOPT_PALETTEGRID;
      options.gridMaxWidth = static_cast<uint16_t>(w), options.gridMaxHeight = static_cast<uint16_t>(h);
      options.gridGapX = static_cast<uint16_t>(x), options.gridGapY = static_cast<uint16_t>(y);
    }
    return options;
  }

  std::vector<uint8_t> Expected(size_t n) const {
    return testing_support::ReadFileBytes(dir_.path() / ("case" + std::to_string(n) + ".bgra"));
  }

  testing_support::TempDir dir_;
  std::vector<RenderCase> cases_;
  Vro vro_;
};

// Every frame of the builder's containers, plain and with options, against
// the pictures the Python side computed.
TEST_F(RenderFixture, FramesMatchTheBuilder) {
  for (size_t n = 0; n < cases_.size(); ++n) {
    const RenderCase& c = cases_[n];
    SCOPED_TRACE(c.entry + " frame " + std::to_string(c.frame) + " " + c.options);
    const VRO_EXOPT options = Options(c.options);
    PictureBuffer out;
    const bool rendered =
        vro_.ExtractPictureToStream(Utf8ToWide(c.entry), c.frame, out, c.options == "-" ? nullptr : &options);
    if (c.result == "fail") {
      EXPECT_FALSE(rendered);
      EXPECT_FALSE(vro_.LastError().empty());
      EXPECT_EQ(out.pixels.GetSize(), 0u);
      continue;
    }
    ASSERT_TRUE(rendered) << vro_.LastError();
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
    EXPECT_EQ(out.pixels.Tell(), 0u);
    EXPECT_TRUE(picture_testing::SamePixels(out.pixels.Data(), out.pixels.GetSize(), Expected(n), c.width));
  }
}

// A texture is decoded once: after the first frame, its stored bytes can go
// and later frames still come from the decoded picture.
TEST_F(RenderFixture, TexturesAreDecodedOnce) {
  VroSubFile* entry = vro_.FindSubFile(u"textures.img");
  ASSERT_TRUE(entry && entry->EnsureImgLoaded());
  VroImgTex& texture = *entry->textures[0];
  EXPECT_EQ(texture.pixels, nullptr);
  PictureBuffer out;
  ASSERT_TRUE(vro_.RenderFrame(*entry->nodes[0], out, nullptr)) << vro_.LastError();
  ASSERT_NE(texture.pixels, nullptr);
  const KaMemStream* decoded = texture.pixels.get();
  {
    std::fstream file(dir_.path() / "render.vro", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(texture.dataOffset);
    const std::string zeros(texture.storedSize, '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  for (size_t n = 0; n < cases_.size(); ++n) {
    if (cases_[n].entry != "textures.img" || cases_[n].frame != 13 || cases_[n].options != "-") continue;
    ASSERT_TRUE(vro_.RenderFrame(*entry->nodes[13], out, nullptr)) << vro_.LastError();
    EXPECT_TRUE(picture_testing::SamePixels(out.pixels.Data(), out.pixels.GetSize(), Expected(n), out.width));
  }
  EXPECT_EQ(texture.pixels.get(), decoded);
}

// Decoded textures are kept within the cache's bound, least recently used
// dropped first; one larger than the bound still renders, without being kept.
TEST_F(RenderFixture, TheTextureCacheKeepsToItsBound) {
  VroSubFile* entry = vro_.FindSubFile(u"textures.img");
  ASSERT_TRUE(entry && entry->EnsureImgLoaded());
  const auto kept = [&](size_t texture) { return entry->textures[texture]->pixels != nullptr; };
  const auto render = [&](uint32_t frame) {
    PictureBuffer out;
    EXPECT_TRUE(vro_.RenderFrame(*entry->nodes[frame], out, nullptr)) << vro_.LastError();
    EXPECT_LE(vro_.TextureCacheBytes(), vro_.TextureCacheLimit());
  };
  const auto bytes = [&](size_t texture) { return entry->textures[texture]->pixels->GetCapacity(); };
  // A texture whose DDS layout is not known is transparent: it is never
  // made whole (4096 x 4096 here), only the corner a frame cuts from it.
  render(18);
  EXPECT_LT(vro_.TextureCacheBytes(), 64u * 1024);
  vro_.SetTextureCacheLimit(0);
  vro_.SetTextureCacheLimit(VroTextureCache::kDefaultLimit);

  // Frames 0, 2 and 3 cut from textures 0 (64 x 32), 1 (16 x 16) and 2 (8 x 8).
  render(0);
  render(2);
  render(3);
  const uint64_t all = bytes(0) + bytes(1) + bytes(2);
  ASSERT_EQ(vro_.TextureCacheBytes(), all);
  vro_.SetTextureCacheLimit(0);
  EXPECT_FALSE(kept(0) || kept(1) || kept(2));
  vro_.SetTextureCacheLimit(all - 1);  // room for any two
  render(0);
  render(2);
  EXPECT_TRUE(kept(0) && kept(1));
  render(3);
  EXPECT_FALSE(kept(0)) << "the least recently used goes first";
  EXPECT_TRUE(kept(1) && kept(2));
  render(2);
  render(13);  // the whole of texture 0 again: texture 2 is now the oldest
  EXPECT_TRUE(kept(0) && kept(1));
  EXPECT_FALSE(kept(2));

  vro_.SetTextureCacheLimit(bytes(0) - 1);
  EXPECT_FALSE(kept(0)) << "a smaller bound drops at once";
  for (size_t n = 0; n < cases_.size(); ++n) {
    if (cases_[n].entry != "textures.img" || cases_[n].frame != 0 || cases_[n].options != "-") continue;
    PictureBuffer out;
    ASSERT_TRUE(vro_.RenderFrame(*entry->nodes[0], out, nullptr)) << vro_.LastError();
    EXPECT_TRUE(picture_testing::SamePixels(out.pixels.Data(), out.pixels.GetSize(), Expected(n), out.width));
  }
  EXPECT_FALSE(kept(0));
  ASSERT_TRUE(vro_.Parse());
  EXPECT_EQ(vro_.TextureCacheBytes(), 0u);
}

// The measure of a render, from the records alone, bounds the picture that
// every case of the builder renders; it fails only where the render cannot
// find its frame.
TEST_F(RenderFixture, MeasureBoundsEveryRender) {
  // A texture not decoded yet counts with its decoding; a decoded one does
  // not. Frame 2 is texture 1 whole, 16 x 16.
  RenderSize before, after;
  ASSERT_TRUE(vro_.MeasureRender(u"textures.img", 2, nullptr, before));
  PictureBuffer picture;
  ASSERT_TRUE(vro_.ExtractPictureToStream(u"textures.img", 2, picture, nullptr));
  ASSERT_TRUE(vro_.MeasureRender(u"textures.img", 2, nullptr, after));
  EXPECT_EQ(after.peakBytes, 2u * 16 * 16 * 4);
  EXPECT_GE(before.peakBytes, after.peakBytes + 16 * 16 * 4);

  for (const RenderCase& c : cases_) {
    SCOPED_TRACE(c.entry + " frame " + std::to_string(c.frame) + " " + c.options);
    const VRO_EXOPT options = Options(c.options);
    const VRO_EXOPT* given = c.options == "-" ? nullptr : &options;
    RenderSize size;
    const bool measured = vro_.MeasureRender(Utf8ToWide(c.entry), c.frame, given, size);
    PictureBuffer out;
    if (!vro_.ExtractPictureToStream(Utf8ToWide(c.entry), c.frame, out, given)) continue;
    ASSERT_TRUE(measured) << vro_.LastError();
    const bool canvas = c.options.find("PALETTEGRID") != std::string::npos ||
                        c.options.find("WITHCOORDS") != std::string::npos || c.options.find("withcoords") != std::string::npos;
    if (!canvas) {
      EXPECT_EQ(size.width, out.width);
      EXPECT_EQ(size.height, out.height);
    }
    EXPECT_GE(size.width, out.width);
    EXPECT_GE(size.height, out.height);
    EXPECT_GE(size.peakBytes, uint64_t{out.width} * out.height * 4);
  }
  RenderSize size;
  EXPECT_FALSE(vro_.MeasureRender(u"cycle.img", 0, nullptr, size));
  EXPECT_FALSE(vro_.MeasureRender(u"secret.img", 0, nullptr, size));
  EXPECT_FALSE(vro_.MeasureRender(u"direct.img", 10, nullptr, size));
  // 16000 x 16000 pixels from 64 bytes of data: the bytes the picture would
  // take, and the same again while it is converted, known before any is read.
  ASSERT_TRUE(vro_.MeasureRender(u"huge.img", 0, nullptr, size));
  EXPECT_EQ(size.width, 16000u);
  EXPECT_EQ(size.height, 16000u);
  EXPECT_GE(size.peakBytes, 2 * uint64_t{16000} * 16000 * 4);
}

TEST_F(RenderFixture, FrameRecordAndLinkFailures) {
  PictureBuffer out;
  VroImgNode* node = nullptr;
  // The record handed back is the one asked for, not the end of its link.
  ASSERT_TRUE(vro_.ExtractPictureToStream(u"direct.img", 3, out, nullptr, &node));
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->IsLink());
  EXPECT_EQ(node, vro_.FindSubFile(u"direct.img")->nodes[3].get());
  // A link that leads nowhere leaves the picture as it was.
  VroSubFile* cycle = vro_.FindSubFile(u"cycle.img");
  ASSERT_TRUE(cycle && cycle->EnsureImgLoaded());
  EXPECT_FALSE(vro_.RenderFrame(*cycle->nodes[0], out, nullptr));
  EXPECT_EQ(out.width, 7u);
  EXPECT_EQ(out.pixels.GetSize(), 7u * 5 * 4);
}

}  // namespace
