/*
 * Checks ParseImg and its helpers against the builder's archive of sprite containers, whose
 * manifest (Fixtures) says what version, offsets, palettes, textures and nodes each entry must
 * parse to. Every described container is parsed from the archive opened as a file and again as a
 * memory stream, and each frame's and texture's stored bytes are read back through ReadImgData and
 * compared by CRC-32. Further tests cover link resolution, palette section sizes, empty bytes, a
 * source whose reads fail, the type and range checks of ReadImgData, node ids and
 * VroImgNode::Reset.
 */
#include "formats/sprite/ImgParser.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/sprite/ImgData.h"
#include "formats/sprite/ImgLayout.h"
#include "formats/testing/Fixtures.h"
#include "formats/testing/FlakyStream.h"

namespace {

using formats_testing::EntryExpectation;
using formats_testing::Fixtures;
using formats_testing::ImgExpectation;
using formats_testing::ManifestLine;

// The standard CRC-32 from zlib, seeded with 0; the manifest's crc numbers are compared with this
// value.
uint32_t Crc(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
}

// Takes the stream's whole content through Data() and GetSize(), so it does not move the read
// position that CheckNode checks afterwards.
uint32_t Crc(KaMemStream& s) { return Crc(s.Data(), s.GetSize()); }

// Each colour becomes four bytes, low byte first, so 0xAARRGGBB is hashed as BB, GG, RR, AA; a
// manifest palette crc only matches when it was taken over that same layout.
uint32_t PaletteCrc(const std::vector<uint32_t>& colours) {
  std::vector<uint8_t> bytes;
  for (uint32_t c : colours)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(c >> (8 * i)));
  return Crc(bytes.data(), bytes.size());
}

// The parameterised suite runs once for each value, and the two runs must give the same results.
enum class Source { kFile, kMemory };

// The builder's archive of sprite containers, from a file or from memory:
// both must read alike. The containers are its entries' byte ranges.
std::unique_ptr<KaIStream> OpenSprites(Source source) {
  const auto& fx = Fixtures::Get();
  if (source == Source::kFile) {
    auto file = std::make_unique<KaIFileStream>(fx.WidePath("sprites.vro"), kStreamShareRead);
    // EXPECT rather than ASSERT: gtest's ASSERT macros return from the function, which only works
    // in a function returning void.
    EXPECT_TRUE(file->Open());
    return file;
  }
  auto memory = std::make_unique<KaMemStream>();
  const auto bytes = testing_support::ReadFileBytes(fx.Path("sprites.vro"));
  // The memory form holds a copy of the same file's bytes, so both sources present the same
  // positions.
  EXPECT_TRUE(memory->Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return memory;
}

// The container of an entry of the builder's archive, not parsed yet, with
// the version the archive's probe gives it.
std::unique_ptr<VroImg> ContainerOf(const EntryExpectation& entry) {
  // Only offset and size come from the manifest line. Every other field keeps its default, so the
  // version starts at 0 and the record lists are empty, as ParseImg requires.
  auto img = std::make_unique<VroImg>();
  img->offset = static_cast<uint32_t>(entry.line.Number("offset"));
  img->size = static_cast<uint32_t>(entry.line.Number("size"));
  return img;
}

// Entries are looked up by their archive name under "img/". A missing one throws, and gtest
// reports the throw as a failure of the running test.
const EntryExpectation& Entry(const std::u16string& name) {
  for (const auto& entry : Fixtures::Get().File("sprites.vro").entries) {
    if (entry.name == u"img/" + name) return entry;
  }
  throw std::runtime_error("the builder wrote no " + WideToUtf8(name));
}

// Compares every parsed field with the entry's manifest line. The node must point back to the
// container. Links stop before any data read because they have no data of their own.
void CheckNode(KaIStream& source, VroImg& img, const VroImgNode& node, const ManifestLine& want) {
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
  // The seven texture words are joined into one comma-separated text so one manifest field can
  // hold them. For example, 1, 2, 3, 4, 5, 6, 0 becomes "1,2,3,4,5,6,0".
  const std::string tex = std::to_string(node.v5u10) + "," + std::to_string(node.texIndex) + "," +
                          std::to_string(node.texU) + "," + std::to_string(node.texV) + "," +
                          std::to_string(node.texUW) + "," + std::to_string(node.texVH) + "," +
                          std::to_string(node.texRotated);
  EXPECT_EQ(tex, want.Text("tex"));
  EXPECT_EQ(node.owner, &img);
  if (node.IsLink()) return;

  KaMemStream pixels;
  std::string why;
  // kStreamRest sets no size bound, so compressed data inflates to whatever length it holds.
  const bool read = ReadImgData(source, img, pixels, node.dataSize, node.dataOffset, node.type, kStreamRest, why);
  // "none" marks a node whose range reaches outside its entry. The read must fail, except that a
  // size-0 read succeeds before any range check.
  if (want.Text("crc") == "none") {
    EXPECT_EQ(read, node.dataSize == 0) << "bytes outside the entry must not be read";
    return;
  }
  ASSERT_TRUE(read) << why;
  EXPECT_EQ(Crc(pixels), want.Number("crc"));
  // A successful read leaves the output rewound to its start, so the pixels can be read without a
  // seek.
  EXPECT_EQ(pixels.Tell(), 0u);
}

// The manifest's ok flag picks the expected result. A refused container must come back with no
// nodes, no textures and a reason in why.
void CheckImg(KaIStream& source, VroImg& img, const ImgExpectation& want) {
  const bool ok = want.line.Number("ok") != 0;
  std::string why;
  EXPECT_EQ(ParseImg(source, img, why), ok ? ImgParseResult::kParsed : ImgParseResult::kRefused) << why;
  EXPECT_EQ(img.version, want.line.Number("version"));
  if (!ok) {
    EXPECT_TRUE(img.nodes.empty());
    EXPECT_TRUE(img.textures.empty());
    EXPECT_FALSE(why.empty());
    return;
  }
  EXPECT_EQ(img.nodeTableOffset, want.line.Number("nodeTable"));
  EXPECT_EQ(img.frameDataOffset, want.line.Number("frameData"));

  // ASSERT stops the test here on a count mismatch, so the loop never indexes past the end of
  // img.palettes; the texture and node loops below are guarded the same way.
  ASSERT_EQ(img.palettes.size(), want.palettes.size());
  for (size_t i = 0; i < want.palettes.size(); ++i) {
    EXPECT_EQ(img.palettes[i].size(), want.palettes[i].Number("count"));
    EXPECT_EQ(PaletteCrc(img.palettes[i]), want.palettes[i].Number("crc"));
  }

  ASSERT_EQ(img.textures.size(), want.textures.size());
  for (size_t i = 0; i < want.textures.size(); ++i) {
    const VroImgTex& tex = *img.textures[i];
    const ManifestLine& t = want.textures[i];
    EXPECT_EQ(tex.format, t.Number("format"));
    EXPECT_EQ(tex.storedSize, t.Number("storedSize"));
    EXPECT_EQ(tex.readSize, t.Number("readSize"));
    EXPECT_EQ(tex.width, t.Number("width"));
    EXPECT_EQ(tex.height, t.Number("height"));
    EXPECT_EQ(tex.dataOffset, t.Number("dataOffset"));
    // Parsing reads only texture headers; a decoded picture appears only once something stores it
    // through the texture cache.
    EXPECT_EQ(tex.pixels, nullptr);
    KaMemStream stored;
    // Read as stored, over readSize bytes and without decoding, so the crc covers the bytes
    // exactly as they lie in the archive.
    ASSERT_TRUE(ReadImgData(source, img, stored, tex.readSize, tex.dataOffset, kImgStored, kStreamRest, why));
    EXPECT_EQ(Crc(stored), t.Number("crc"));
  }

  ASSERT_EQ(img.nodes.size(), want.nodes.size());
  for (size_t i = 0; i < want.nodes.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    const VroImgNode& node = *img.nodes[i];
    // Ids are decimal positions: the node at index 12 has id "12".
    EXPECT_EQ(node.id, Utf8ToWide(std::to_string(i)));
    CheckNode(source, img, node, want.nodes[i]);
    // The editors copy records with the layout sizes: they must add up to the
    // record positions the builder wrote.
    if (i + 1 < want.nodes.size()) {
      // For example, records at offsets 64 and 100 need the record size plus the inline data size
      // of the first one to add up to 36.
      EXPECT_EQ(ImgNodeRecordSize(img, node) + ImgNodeInlineDataSize(img, node),
                want.nodes[i + 1].Number("offset") - want.nodes[i].Number("offset"));
    }
  }
  EXPECT_EQ(ImgHeaderSize(img), kImgHeaderSize);
  // Header, palette section and node table follow each other with no gap, so the node table starts
  // right after the palette section.
  EXPECT_EQ(img.offset + ImgHeaderSize(img) + ImgPaletteSectionSize(img), img.nodeTableOffset);
}

class SpriteFixture : public ::testing::TestWithParam<Source> {};

// Entries without an img expectation are other files in the archive and are skipped. Each
// container parses into a fresh VroImg, because ParseImg needs empty records.
TEST_P(SpriteFixture, EveryContainerParsesAsDescribed) {
  const auto source = OpenSprites(GetParam());
  size_t checked = 0;
  for (const auto& entry : Fixtures::Get().File("sprites.vro").entries) {
    if (!entry.img) continue;
    SCOPED_TRACE(WideToUtf8(entry.name));
    CheckImg(*source, *ContainerOf(entry), *entry.img);
    ++checked;
  }
  // More than 25 must be checked, so a manifest that lost its sprite entries cannot pass with
  // nothing tested.
  EXPECT_GT(checked, 25u);
}

// The name generator gives the two runs the suffixes "File" and "Memory".
INSTANTIATE_TEST_SUITE_P(Sources, SpriteFixture, ::testing::Values(Source::kFile, Source::kMemory),
                         [](const auto& info) { return info.param == Source::kFile ? "File" : "Memory"; });

// Containers of the builder's archive, parsed.
class Sprites : public ::testing::Test {
 protected:
  // Each container stays in held_ until the test ends. It sits behind a unique_ptr so that growing
  // the vector never moves a VroImg; moving one would leave its nodes' owner pointers aimed at the
  // old address.
  VroImg& Parsed(const char16_t* name, ImgParseResult expected = ImgParseResult::kParsed) {
    VroImg& img = *held_.emplace_back(ContainerOf(Entry(name)));
    std::string why;
    EXPECT_EQ(ParseImg(*source_, img, why), expected) << why;
    return img;
  }
  // Every Sprites test reads the archive in its file form.
  std::unique_ptr<KaIStream> source_ = OpenSprites(Source::kFile);
  std::vector<std::unique_ptr<VroImg>> held_;
};

// In v1_form_b, node 2 links to node 0 and node 1 is a frame that answers for itself. The
// self-link and cycle containers still parse, since their link targets lie inside the node list,
// but resolving any of their links fails and leaves the pointer as it was.
TEST_F(Sprites, LinksResolveToTheirFramesAndCyclesFail) {
  VroImg& v1 = Parsed(u"v1_form_b.img");
  VroImgNode* node = v1.nodes[2].get();
  ASSERT_TRUE(ResolveLinkFrame(node));
  EXPECT_EQ(node, v1.nodes[0].get());
  node = v1.nodes[1].get();
  ASSERT_TRUE(ResolveLinkFrame(node));
  EXPECT_EQ(node, v1.nodes[1].get());
  VroImgNode* none = nullptr;
  EXPECT_FALSE(ResolveLinkFrame(none));

  for (const char16_t* name : {u"link_to_self.img", u"link_cycle.img"}) {
    for (const auto& n : Parsed(name).nodes) {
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
  // The cases work as follows. Version 4 has a 4-byte count plus 256 four-byte colours. Version 6
  // has a 4-byte palette count, then for each palette a 4-byte count plus its colours: 4 colours,
  // then 256. Version 5 starts at 12 bytes even with no colours or textures, then adds 16 colours
  // and two 28-byte texture headers (seven words each). Version 2 has no palette section.
  const Case cases[] = {
      {u"v5_textures.img", 12 + 16 * 4 + 2 * 28},
      {u"v5_plain.img", 12},
      {u"v4_c256.img", 4 + 256 * 4},
      {u"v4_no_palette.img", 4},
      {u"v6_palettes.img", 4 + (4 + 16) + 4 + (4 + 1024)},
      {u"v6_no_palettes.img", 4},
      {u"v2_formats.img", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ImgPaletteSectionSize(Parsed(c.name)), c.size) << WideToUtf8(c.name);
  // A refused container keeps version 0, so the size helpers give 0 for it.
  EXPECT_EQ(ImgPaletteSectionSize(Parsed(u"v4_c257.img", ImgParseResult::kRefused)), 0u);
  EXPECT_EQ(ImgHeaderSize(Parsed(u"version_3.img", ImgParseResult::kRefused)), 0u);
}

TEST_F(Sprites, EmptyBytesAreNoSpriteContainer) {
  VroImg& empty = Parsed(u"empty.img");
  EXPECT_EQ(empty.version, 0u);
  EXPECT_TRUE(empty.nodes.empty());
  // Even when something set a version, empty bytes are not taken for one.
  empty.version = 2;
  std::string why;
  // A second parse of the same empty bytes puts the version back to 0 rather than keeping the 2
  // set above.
  EXPECT_EQ(ParseImg(*source_, empty, why), ImgParseResult::kParsed);
  EXPECT_EQ(empty.version, 0u);
}

// A read of the source that fails says nothing about the container: it is
// neither refused nor half-parsed, and the next parse reads it.
TEST_F(Sprites, AFailedReadLeavesTheContainerUnjudged) {
  // Both runs use one FlakyStream. The failure comes after 0 passing reads and then after 1, so it
  // hits the first read and also the later read that finishes the node table.
  formats_testing::FlakyStream flaky(testing_support::ReadFileBytes(Fixtures::Get().Path("sprites.vro")));
  // Its first read ends within the node table, which takes a second one.
  const EntryExpectation& entry = Entry(u"v4_c256.img");
  for (const int passing : {0, 1}) {
    SCOPED_TRACE(passing);
    const auto img = ContainerOf(entry);
    img->version = 4;  // as the archive's probe found it
    flaky.passingReads = passing;
    flaky.failingReads = 1;
    std::string why;
    EXPECT_EQ(ParseImg(flaky, *img, why), ImgParseResult::kUnreadable);
    // A failed read leaves the version as the caller set it, drops every record and resets the
    // node table offset to 0.
    EXPECT_EQ(img->version, 4u);
    EXPECT_TRUE(img->nodes.empty() && img->palettes.empty() && img->textures.empty());
    EXPECT_EQ(img->nodeTableOffset, 0u);
    EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
    // The retry gets only passing reads and parses the container completely, including its one
    // palette.
    EXPECT_EQ(ParseImg(flaky, *img, why), ImgParseResult::kParsed) << why;
    EXPECT_EQ(img->nodes.size(), entry.img->nodes.size());
    EXPECT_EQ(img->palettes.size(), 1u);
  }
}

TEST_F(Sprites, ReadImgDataChecksTypeAndRange) {
  VroImg& img = Parsed(u"v2_formats.img");
  const VroImgNode& node = *img.nodes[0];
  KaMemStream out;
  std::string why;
  const auto read = [&](uint32_t size, uint32_t offset, uint32_t type, uint32_t limit = kStreamRest) {
    return ReadImgData(*source_, img, out, size, offset, type, limit, why);
  };
  // "old" is written first to show that the output is emptied even when the read is refused.
  ASSERT_TRUE(out.Write("old", 3));
  // Types 4 and 8 are no compression type the reader knows, so a read of real data is refused.
  for (uint32_t type : {4u, 8u}) EXPECT_FALSE(read(node.dataSize, node.dataOffset, type));
  for (uint32_t type : {0u, 4u, 5u, 99u}) {
    ASSERT_TRUE(out.Write("old", 3));
    // A size-0 read succeeds for any type, known or not, and still empties the output.
    EXPECT_TRUE(read(0, node.dataOffset, type));
    EXPECT_EQ(out.GetSize(), 0u);
  }
  // A range that starts before the container or ends after it is refused.
  EXPECT_FALSE(read(4, img.offset - 1, kImgStored));
  EXPECT_FALSE(read(2, img.offset + img.size - 1, kImgStored));
  // The last byte alone fits, while two bytes starting there pass the container's end by one.
  EXPECT_TRUE(read(1, img.offset + img.size - 1, kImgStored));
  // Inflated data is bounded.
  const VroImgNode& zipped = *img.nodes[1];
  ASSERT_EQ(zipped.type, kImgZlib);
  // The zipped frame inflates to exactly 32 bytes: a bound of 32 accepts it and 31 refuses it.
  EXPECT_TRUE(read(zipped.dataSize, zipped.dataOffset, zipped.type, 32));
  EXPECT_FALSE(read(zipped.dataSize, zipped.dataOffset, zipped.type, 31));
}

// The builder's containers hold fewer than ten nodes; ids of more digits come
// from a version-2 container of 101 links, each to itself.
TEST(VroImgNode, IdsAreDecimalPositions) {
  // The container is built by hand: the magic, four header words, then 101 link records of two
  // words, where record i links to itself.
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
  KaMemStream stream;
  ASSERT_TRUE(stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
  VroImg img;
  // offset stays 0 and size covers the whole stream, so the container is the entire stream.
  img.size = stream.GetSize();
  std::string why;
  ASSERT_EQ(ParseImg(stream, img, why), ImgParseResult::kParsed) << why;
  ASSERT_EQ(img.nodes.size(), kNodes);
  // The ids run up to "100", three digits long.
  for (uint32_t i = 0; i < kNodes; ++i) EXPECT_EQ(img.nodes[i]->id, Utf8ToWide(std::to_string(i)));
}

// Reset zeroes the format, positions and texture words but must keep the id and the owner
// back-pointer.
TEST(VroImgNode, ResetKeepsIdAndOwner) {
  VroImg owner;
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
