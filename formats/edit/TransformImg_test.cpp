/*
 * Tests TransformImg by converting the first entry of a fixture and parsing the output again as a
 * lone container. It then compares that container's version, palettes and frame data with the
 * source. Refused conversions must leave the output stream empty.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/stream/KaMemStream.h"
#include "formats/archive/Vro.h"
#include "formats/options/ExtractOptions.h"
#include "formats/testing/Fixtures.h"

namespace {

using formats_testing::Fixtures;

// Converts the fixture's first entry and checks that success matches expected. The output is
// returned even on failure, so its size can be checked.
std::shared_ptr<KaMemStream> Converted(const std::string& file, uint32_t version, const VRO_EXOPT* options,
                                       bool expected = true) {
  Vro vro;
  EXPECT_TRUE(vro.Open(Fixtures::WidePath(file)) && vro.Parse());
  auto out = std::make_shared<KaMemStream>();
  EXPECT_EQ(vro.TransformImg(*out, vro.subFiles().front()->fullPath, version, options), expected) << vro.LastError();
  return out;
}

// The container a stream holds, parsed.
struct Parsed {
  Vro vro;
  VroSubFile* entry = nullptr;
  // The converted bytes are parsed as an archive, and its first entry must load as a sprite.
  explicit Parsed(std::shared_ptr<KaMemStream> bytes) {
    EXPECT_TRUE(vro.AttachStream(std::move(bytes)) && vro.Parse());
    entry = vro.subFiles().front().get();
    EXPECT_TRUE(entry->EnsureImgLoaded()) << vro.LastError();
  }
  // The node's bytes are read through the reader with the node's own size, offset and type, so the
  // comparison covers how the reader finds them.
  std::string Data(size_t node) {
    const VroImgNode& n = *entry->nodes[node];
    KaMemStream out;
    EXPECT_TRUE(vro.ReadNodeData(out, n.dataSize, n.dataOffset, n.type, *entry));
    return std::string(out.Data(), out.Data() + out.GetSize());
  }
};

TEST(TransformImg, ChoosesThePaletteAndKeepsTheFrames) {
  Vro source;
  ASSERT_TRUE(source.Open(Fixtures::WidePath("v6_palettes.img")) && source.Parse());
  VroSubFile& original = *source.subFiles().front();
  ASSERT_TRUE(original.EnsureImgLoaded());
  ASSERT_EQ(original.palettes.size(), 3u);  // 4 colours, none, 256 colours

  struct Case {
    uint32_t version;
    bool withOptions;
    uint32_t paletteIndex;
    std::vector<std::vector<uint32_t>> palettes;
  };
  const std::vector<uint32_t> transparent{0};
  const Case cases[] = {
      {4, true, 2, {original.palettes[2]}},
      {4, true, 5, {original.palettes[0]}},  // past the palettes: the first
      {4, false, 0, {original.palettes[0]}},
      {4, true, 1, {transparent}},           // an empty palette is written as one transparent colour
      {6, false, 0, {original.palettes[0], transparent, original.palettes[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.paletteIndex));
    VRO_EXOPT options;
    options.paletteIndex = c.paletteIndex;
    Parsed out(Converted("v6_palettes.img", c.version, c.withOptions ? &options : nullptr));
    EXPECT_EQ(out.entry->version, c.version);
    EXPECT_EQ(out.entry->palettes, c.palettes);
    ASSERT_EQ(out.entry->nodes.size(), original.nodes.size());
    KaMemStream want;
    const VroImgNode& n = *original.nodes[0];
    ASSERT_TRUE(source.ReadNodeData(want, n.dataSize, n.dataOffset, n.type, original));
    EXPECT_EQ(out.Data(0), std::string(want.Data(), want.Data() + want.GetSize()));
    // The second node stays a link because the frame table is copied unchanged.
    EXPECT_TRUE(out.entry->nodes[1]->IsLink());
  }
  // Version 4 without colours becomes version 6 with one transparent palette.
  Parsed fromFour(Converted("v4_no_palette.img", 6, nullptr));
  EXPECT_EQ(fromFour.entry->palettes, std::vector<std::vector<uint32_t>>{transparent});
}

TEST(TransformImg, RefusedWithoutWriting) {
  struct Case {
    const char* file;
    uint32_t version;
  };
  // Refused in turn: target version 5, source version 2, source version 5, and a version-4 source
  // with 257 colours.
  const Case cases[] = {{"v6_palettes.img", 5}, {"v2_formats.img", 4}, {"v5_plain.img", 6}, {"v4_c257.img", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Converted(c.file, c.version, nullptr, false)->GetSize(), 0u);
  }
  Vro vro;
  ASSERT_TRUE(vro.Open(Fixtures::WidePath("encoded_names.vro")) && vro.Parse());
  KaMemStream out;
  EXPECT_FALSE(vro.TransformImg(out, u"secret.img", 4, nullptr));  // password-tagged
  EXPECT_FALSE(vro.TransformImg(out, u"missing.img", 4, nullptr));
  EXPECT_EQ(out.GetSize(), 0u);
}

}  // namespace
