#include <gtest/gtest.h>

#include <memory>

#include "common/testing/TestSupport.h"
#include "formats/archive/Vro.h"
#include "formats/testing/Fixtures.h"
#include "formats/testing/FlakyStream.h"

namespace {

using formats_testing::Fixtures;
using formats_testing::FlakyStream;

// The builder's archive of sprite containers, read through a stream whose
// reads can be made to fail.
class SpriteEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vro.AttachStream(source));
    ASSERT_TRUE(vro.Parse()) << vro.LastError();
  }
  VroSubFile& Entry(const char16_t* name) {
    VroSubFile* entry = vro.FindSubFile(std::u16string(u"img/") + name);
    EXPECT_NE(entry, nullptr);
    return *entry;
  }

  std::shared_ptr<FlakyStream> source =
      std::make_shared<FlakyStream>(testing_support::ReadFileBytes(Fixtures::Path("sprites.vro")));
  Vro vro;
};

// A read that fails once does not make the entry "not a sprite container"
// for good: the next use parses it.
TEST_F(SpriteEntries, AFailedReadIsTriedAgainByTheNextUse) {
  VroSubFile& entry = Entry(u"v5_textures.img");
  ASSERT_EQ(entry.version, 5u);
  source->failingReads = 1;
  EXPECT_FALSE(entry.EnsureImgLoaded());
  EXPECT_NE(vro.LastError().find("cannot be read"), std::string::npos) << vro.LastError();
  EXPECT_FALSE(entry.mask & SUBFILE_IMG_LOADED);
  EXPECT_EQ(entry.version, 5u);
  EXPECT_EQ(vro.GetImgNodeCount(u"img/v5_textures.img"), 5u);
  EXPECT_TRUE(entry.mask & SUBFILE_IMG_LOADED);

  // A container refused for what it holds stays refused, without reading again.
  VroSubFile& refused = Entry(u"v4_c257.img");
  EXPECT_FALSE(refused.EnsureImgLoaded());
  EXPECT_TRUE(refused.mask & SUBFILE_IMG_LOADED);
  EXPECT_EQ(refused.version, 0u);
  source->failingReads = 1000;
  EXPECT_FALSE(refused.EnsureImgLoaded());
  EXPECT_EQ(source->failingReads, 1000) << "a judged container is not read again";
}

TEST_F(SpriteEntries, LayoutSizesParseFirst) {
  VroSubFile& entry = Entry(u"v6_palettes.img");
  EXPECT_EQ(entry.PaletteSectionSize(), 4u + (4 + 16) + 4 + (4 + 1024));
  EXPECT_TRUE(entry.mask & SUBFILE_IMG_LOADED);
  EXPECT_EQ(Entry(u"version_3.img").HeaderSize(), 0u);
  EXPECT_EQ(Entry(u"version_3.img").version, 0u);
}

// An editor parses a container again after rewriting it; records reached
// before stay valid (the sanitizer build sees any use of a freed one) until
// the archive is parsed again.
TEST_F(SpriteEntries, RecordsReachedBeforeOutliveAnotherParseOfTheirContainer) {
  VroSubFile& entry = Entry(u"v5_textures.img");
  ASSERT_TRUE(entry.EnsureImgLoaded());
  const VroImgNode* node = entry.nodes[1].get();
  const VroImgNode before = *node;
  const std::vector<uint32_t>* palette = &entry.palettes.at(0);
  const std::vector<uint32_t> colours = *palette;
  const std::weak_ptr<VroImgTex> texture = entry.textures.at(0);

  ASSERT_TRUE(vro.ParseImgEntry(entry));
  entry.ClearImg();
  EXPECT_EQ(entry.HeaderSize(), kImgHeaderSize) << "a cleared container is parsed again when needed";
  EXPECT_NE(entry.nodes[1].get(), node);
  EXPECT_EQ(node->nodeOffset, before.nodeOffset);
  EXPECT_EQ(node->width, before.width);
  EXPECT_EQ(node->id, before.id);
  EXPECT_EQ(node->owner, &entry);
  EXPECT_EQ(*palette, colours);
  EXPECT_FALSE(texture.expired());

  ASSERT_TRUE(vro.Parse());
  EXPECT_TRUE(texture.expired()) << "a parse of the archive ends them";
}

TEST_F(SpriteEntries, NodeCounts) {
  EXPECT_EQ(vro.GetImgNodeCount(u"img/v5_textures.img"), 5u);
  EXPECT_EQ(vro.GetImgNodeCount(u"img/link_to_n.img"), 0u);
  EXPECT_EQ(vro.GetImgNodeCount(u"lead/nested.vro"), 0u);
  EXPECT_EQ(vro.GetImgNodeCount(u"img/missing.img"), 0u);
  EXPECT_FALSE(Entry(u"empty.img").EnsureImgLoaded());
}

}  // namespace
