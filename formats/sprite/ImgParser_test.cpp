#include <gtest/gtest.h>
#include <zlib.h>

#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/testing/Fixtures.h"

namespace {

using formats_testing::Fixtures;
using formats_testing::ImgExpectation;
using formats_testing::ManifestLine;

uint32_t Crc(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

uint32_t Crc(KaMemStream& s) { return Crc(s.Data(), s.GetSize()); }

uint32_t PaletteCrc(const std::vector<uint32_t>& colours) {
  std::vector<uint8_t> bytes;
  for (uint32_t c : colours)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(c >> (8 * i)));
  return Crc(bytes.data(), bytes.size());
}

enum class Source { kFile, kMemory };

// The archive of every sprite container the builder wrote, from a file or
// from memory: both must read alike.
std::unique_ptr<Vro> OpenSprites(Source source) {
  auto vro = std::make_unique<Vro>();
  const auto& fx = Fixtures::Get();
  if (source == Source::kFile) {
    EXPECT_TRUE(vro->Open(fx.WidePath("sprites.vro")));
  } else {
    auto memory = std::make_shared<KaMemStream>();
    const auto bytes = testing_support::ReadFileBytes(fx.Path("sprites.vro"));
    EXPECT_TRUE(memory->Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_TRUE(vro->AttachStream(memory));
  }
  EXPECT_TRUE(vro->Parse()) << vro->LastError();
  return vro;
}

void CheckNode(Vro& vro, VroSubFile& entry, const VroImgNode& node, const ManifestLine& want) {
  EXPECT_EQ(node.nodeOffset, want.Number("offset"));
  EXPECT_EQ(node.format, want.Number("format"));
  EXPECT_EQ(node.type, want.Number("type"));
  EXPECT_EQ(node.width, want.Number("width"));
  EXPECT_EQ(node.height, want.Number("height"));
  EXPECT_EQ(node.dataSize, want.Number("dataSize"));
  EXPECT_EQ(node.coordX, want.Signed("x"));
  EXPECT_EQ(node.coordY, want.Signed("y"));
  EXPECT_EQ(node.frameWidth, want.Number("fw"));
  EXPECT_EQ(node.frameHeight, want.Number("fh"));
  EXPECT_EQ(node.dataOffset, want.Number("dataOffset"));
  const std::string tex = std::to_string(node.v5u10) + "," + std::to_string(node.texIndex) + "," +
                          std::to_string(node.texU) + "," + std::to_string(node.texV) + "," +
                          std::to_string(node.texUW) + "," + std::to_string(node.texVH) + "," +
                          std::to_string(node.texRotated);
  EXPECT_EQ(tex, want.Text("tex"));
  EXPECT_EQ(node.owner, &entry);
  if (node.IsLink()) return;

  KaMemStream pixels;
  const bool read = vro.ReadNodeData(pixels, node.dataSize, node.dataOffset, node.type, entry);
  if (want.Text("crc") == "none") {
    EXPECT_EQ(read, node.dataSize == 0) << "bytes outside the entry must not be read";
    return;
  }
  ASSERT_TRUE(read) << vro.LastError();
  EXPECT_EQ(Crc(pixels), want.Number("crc"));
  EXPECT_EQ(pixels.Tell(), 0u);
}

void CheckImg(Vro& vro, VroSubFile& entry, const ImgExpectation& want) {
  const bool ok = want.line.Number("ok") != 0;
  EXPECT_EQ(entry.EnsureImgLoaded(), ok) << vro.LastError();
  EXPECT_TRUE(entry.mask & SUBFILE_IMG_LOADED);
  EXPECT_EQ(entry.version, want.line.Number("version"));
  if (!ok) {
    EXPECT_TRUE(entry.nodes.empty());
    EXPECT_TRUE(entry.textures.empty());
    EXPECT_FALSE(vro.LastError().empty());
    return;
  }
  EXPECT_EQ(entry.nodeTableOffset, want.line.Number("nodeTable"));
  EXPECT_EQ(entry.frameDataOffset, want.line.Number("frameData"));

  ASSERT_EQ(entry.palettes.size(), want.palettes.size());
  for (size_t i = 0; i < want.palettes.size(); ++i) {
    EXPECT_EQ(entry.palettes[i].size(), want.palettes[i].Number("count"));
    EXPECT_EQ(PaletteCrc(entry.palettes[i]), want.palettes[i].Number("crc"));
  }

  ASSERT_EQ(entry.textures.size(), want.textures.size());
  for (size_t i = 0; i < want.textures.size(); ++i) {
    const VroImgTex& tex = *entry.textures[i];
    const ManifestLine& t = want.textures[i];
    EXPECT_EQ(tex.format, t.Number("format"));
    EXPECT_EQ(tex.storedSize, t.Number("storedSize"));
    EXPECT_EQ(tex.readSize, t.Number("readSize"));
    EXPECT_EQ(tex.width, t.Number("width"));
    EXPECT_EQ(tex.height, t.Number("height"));
    EXPECT_EQ(tex.dataOffset, t.Number("dataOffset"));
    EXPECT_EQ(tex.pixels, nullptr);
    KaMemStream stored;
    ASSERT_TRUE(vro.ReadNodeData(stored, tex.readSize, tex.dataOffset, kImgStored, entry));
    EXPECT_EQ(Crc(stored), t.Number("crc"));
  }

  ASSERT_EQ(entry.nodes.size(), want.nodes.size());
  for (size_t i = 0; i < want.nodes.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    const VroImgNode& node = *entry.nodes[i];
    EXPECT_EQ(node.id, Utf8ToWide(std::to_string(i)));
    CheckNode(vro, entry, node, want.nodes[i]);
    // The editors copy records with the layout sizes: they must add up to the
    // record positions the builder wrote.
    if (i + 1 < want.nodes.size()) {
      EXPECT_EQ(entry.NodeRecordSize(node) + entry.NodeInlineDataSize(node),
                want.nodes[i + 1].Number("offset") - want.nodes[i].Number("offset"));
    }
  }
  EXPECT_EQ(entry.HeaderSize(), kImgHeaderSize);
  EXPECT_EQ(entry.offset + entry.HeaderSize() + entry.PaletteSectionSize(), entry.nodeTableOffset);
}

class SpriteFixture : public ::testing::TestWithParam<Source> {};

TEST_P(SpriteFixture, EveryContainerParsesAsDescribed) {
  auto vro = OpenSprites(GetParam());
  const auto& file = Fixtures::Get().File("sprites.vro");
  size_t checked = 0;
  for (size_t i = 0; i < file.entries.size(); ++i) {
    if (!file.entries[i].img) continue;
    SCOPED_TRACE(WideToUtf8(file.entries[i].name));
    CheckImg(*vro, *vro->subFiles()[i], *file.entries[i].img);
    ++checked;
  }
  EXPECT_GT(checked, 25u);
}

INSTANTIATE_TEST_SUITE_P(Sources, SpriteFixture, ::testing::Values(Source::kFile, Source::kMemory),
                         [](const auto& info) { return info.param == Source::kFile ? "File" : "Memory"; });

class Sprites : public ::testing::Test {
 protected:
  VroSubFile& Entry(const char16_t* name) {
    VroSubFile* entry = vro->FindSubFile(std::u16string(u"img/") + name);
    EXPECT_NE(entry, nullptr);
    return *entry;
  }
  std::unique_ptr<Vro> vro = OpenSprites(Source::kFile);
};

TEST_F(Sprites, LinksResolveToTheirFramesAndCyclesFail) {
  VroSubFile& v1 = Entry(u"v1_form_b.img");
  ASSERT_TRUE(v1.EnsureImgLoaded());
  VroImgNode* node = v1.nodes[2].get();
  ASSERT_TRUE(ResolveLinkFrame(node));
  EXPECT_EQ(node, v1.nodes[0].get());
  node = v1.nodes[1].get();
  ASSERT_TRUE(ResolveLinkFrame(node));
  EXPECT_EQ(node, v1.nodes[1].get());
  VroImgNode* none = nullptr;
  EXPECT_FALSE(ResolveLinkFrame(none));

  for (const char16_t* name : {u"link_to_self.img", u"link_cycle.img"}) {
    VroSubFile& entry = Entry(name);
    ASSERT_TRUE(entry.EnsureImgLoaded());
    for (const auto& n : entry.nodes) {
      if (!n->IsLink()) continue;
      VroImgNode* p = n.get();
      EXPECT_FALSE(ResolveLinkFrame(p));
      EXPECT_EQ(p, n.get());
    }
  }
}

TEST_F(Sprites, PaletteSectionSizes) {
  struct Case {
    const char16_t* name;
    uint32_t size;
  };
  const Case cases[] = {
      {u"v5_textures.img", 12 + 16 * 4 + 2 * 28},
      {u"v5_plain.img", 12},
      {u"v4_c256.img", 4 + 256 * 4},
      {u"v4_no_palette.img", 4},
      {u"v6_palettes.img", 4 + (4 + 16) + 4 + (4 + 1024)},
      {u"v6_no_palettes.img", 4},
      {u"v2_formats.img", 0},
      {u"v4_c257.img", 0},
  };
  for (const auto& c : cases) {
    VroSubFile& entry = Entry(c.name);
    EXPECT_EQ(entry.PaletteSectionSize(), c.size) << WideToUtf8(c.name);
    EXPECT_TRUE(entry.mask & SUBFILE_IMG_LOADED);
  }
  EXPECT_EQ(Entry(u"version_3.img").HeaderSize(), 0u);
}

TEST_F(Sprites, EmptyEntryIsNoSpriteContainer) {
  VroSubFile& empty = Entry(u"empty.img");
  EXPECT_EQ(empty.version, 0u);
  EXPECT_TRUE(vro->ParseImgEntry(empty));
  EXPECT_EQ(empty.version, 0u);
  EXPECT_TRUE(empty.nodes.empty());
  EXPECT_FALSE(empty.EnsureImgLoaded());
  // Even when something set a version, an empty entry is not taken for one.
  empty.version = 2;
  EXPECT_TRUE(vro->ParseImgEntry(empty));
  EXPECT_EQ(empty.version, 0u);
}

// An editor parses a container again after rewriting it; records reached
// before stay valid (the sanitizer build sees any use of a freed one) until
// the archive is parsed again.
TEST_F(Sprites, RecordsReachedBeforeOutliveAnotherParseOfTheirContainer) {
  VroSubFile& entry = Entry(u"v5_textures.img");
  ASSERT_TRUE(entry.EnsureImgLoaded());
  const VroImgNode* node = entry.nodes[1].get();
  const VroImgNode before = *node;
  const std::vector<uint32_t>* palette = &entry.palettes.at(0);
  const std::vector<uint32_t> colours = *palette;
  const std::weak_ptr<VroImgTex> texture = entry.textures.at(0);

  ASSERT_TRUE(vro->ParseImgEntry(entry));
  entry.ClearImg();
  ASSERT_TRUE(vro->ParseImgEntry(entry));
  EXPECT_EQ(entry.HeaderSize(), kImgHeaderSize);
  EXPECT_NE(entry.nodes[1].get(), node);
  EXPECT_EQ(node->nodeOffset, before.nodeOffset);
  EXPECT_EQ(node->width, before.width);
  EXPECT_EQ(node->id, before.id);
  EXPECT_EQ(node->owner, &entry);
  EXPECT_EQ(*palette, colours);
  EXPECT_FALSE(texture.expired());

  ASSERT_TRUE(vro->Parse());
  EXPECT_TRUE(texture.expired()) << "a parse of the archive ends them";
}

TEST_F(Sprites, ReadNodeDataChecksTypeAndRange) {
  VroSubFile& entry = Entry(u"v2_formats.img");
  ASSERT_TRUE(entry.EnsureImgLoaded());
  const VroImgNode& node = *entry.nodes[0];
  KaMemStream out;
  ASSERT_TRUE(out.Write("old", 3));
  for (uint32_t type : {4u, 8u}) EXPECT_FALSE(vro->ReadNodeData(out, node.dataSize, node.dataOffset, type, entry));
  for (uint32_t type : {0u, 4u, 5u, 99u}) {
    ASSERT_TRUE(out.Write("old", 3));
    EXPECT_TRUE(vro->ReadNodeData(out, 0, node.dataOffset, type, entry));
    EXPECT_EQ(out.GetSize(), 0u);
  }
  // A range that starts before the entry or ends after it is refused.
  EXPECT_FALSE(vro->ReadNodeData(out, 4, entry.offset - 1, kImgStored, entry));
  EXPECT_FALSE(vro->ReadNodeData(out, 2, entry.offset + entry.size - 1, kImgStored, entry));
  EXPECT_TRUE(vro->ReadNodeData(out, 1, entry.offset + entry.size - 1, kImgStored, entry));
  // Inflated data is bounded.
  const VroImgNode& zipped = *entry.nodes[1];
  ASSERT_EQ(zipped.type, kImgZlib);
  EXPECT_TRUE(vro->ReadNodeData(out, zipped.dataSize, zipped.dataOffset, zipped.type, entry, 32));
  EXPECT_FALSE(vro->ReadNodeData(out, zipped.dataSize, zipped.dataOffset, zipped.type, entry, 31));
}

TEST_F(Sprites, NodeCountsOfEntries) {
  EXPECT_EQ(vro->GetImgNodeCount(u"img/v5_textures.img"), 5u);
  EXPECT_EQ(vro->GetImgNodeCount(u"img/link_to_n.img"), 0u);
  EXPECT_EQ(vro->GetImgNodeCount(u"lead/nested.vro"), 0u);
  EXPECT_EQ(vro->GetImgNodeCount(u"img/missing.img"), 0u);
}

// The builder's containers hold fewer than ten nodes; ids of more digits come
// from a lone version-2 container of 101 links, each to itself.
TEST(VroImgNode, IdsAreDecimalPositions) {
  std::vector<uint8_t> bytes(kImgMagicFormA.begin(), kImgMagicFormA.end());
  const auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  constexpr uint32_t kNodes = 101;
  for (const uint32_t word : {kNodes * kImgLinkRecordSize, 0u, 2u, kNodes}) put(word);
  for (uint32_t i = 0; i < kNodes; ++i) {
    put(kImgLink);
    put(i);
  }
  auto stream = std::make_shared<KaMemStream>();
  ASSERT_TRUE(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
  Vro vro;
  ASSERT_TRUE(vro.AttachStream(stream));
  ASSERT_TRUE(vro.Parse());
  ASSERT_EQ(vro.GetImgNodeCount(u"\a0"), kNodes);
  const auto& nodes = vro.GetSubFileAt(0)->nodes;
  for (uint32_t i = 0; i < kNodes; ++i) EXPECT_EQ(nodes[i]->id, Utf8ToWide(std::to_string(i)));
}

TEST(VroImgNode, ResetKeepsIdAndOwner) {
  VroSubFile owner;
  VroImgNode node;
  node.id = u"7";
  node.owner = &owner;
  node.format = 16;
  node.dataOffset = 99;
  node.texRotated = 1;
  node.Reset();
  EXPECT_EQ(node.id, u"7");
  EXPECT_EQ(node.owner, &owner);
  EXPECT_EQ(node.format, 0u);
  EXPECT_EQ(node.dataOffset, 0u);
  EXPECT_EQ(node.texRotated, 0u);
}

}  // namespace
