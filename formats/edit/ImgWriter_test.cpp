/*
 * Checks the sprite-container writers against exact bytes and sizes, and reads empty containers
 * back through Vro. The tests compare both header forms byte for byte. They check each version's
 * palette section, and that refused input leaves the stream empty. They also check total sizes,
 * the size words stored inside, and that every frame renders as a single transparent pixel.
 */
#include "formats/edit/ImgWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/stream/KaMemStream.h"
#include "formats/archive/LittleEndian.h"
#include "formats/archive/Vro.h"
#include "formats/render/PictureBuffer.h"
#include "formats/edit/testing/EditTesting.h"

namespace {

using edit_testing::Hex;

std::string Bytes(KaMemStream& s) { return std::string(s.Data(), s.Data() + s.GetSize()); }

TEST(ImgWriter, Headers) {
  KaMemStream s;
  ASSERT_TRUE(WriteImgHeader(1, s, 7, 100));
  // The version-1 form pads the 18-byte magic with six zeros, then writes version 1 and 7 frames.
  // The index size of 100 is not written.
  EXPECT_EQ(Hex(Bytes(s)), Hex(std::string("Tessil Image File\0", 18)) + "000000000000" + "01000000" "07000000");
  s.Clear();
  ASSERT_TRUE(WriteImgHeader(6, s, 3, 52));
  // Version 6 writes the 16-byte magic, the index size 52 (0x34), a zero word, the version and the
  // frame count.
  EXPECT_EQ(Hex(Bytes(s)), Hex(std::string("Tessil Img File\0", 16)) + "34000000" "00000000" "06000000" "03000000");
}

TEST(ImgWriter, Palettes) {
  struct Case {
    uint32_t version;
    std::vector<std::vector<uint32_t>> palettes;
    const char* hex;  // null: refused
  };
  const std::vector<uint32_t> red{0x80FF0000};
  const std::vector<uint32_t> many(257, 0);
  // Colours are written R, G, B, A, so 0x80FF0000 becomes ff000080. Version 5 with one frame gives
  // 32 + 12 + 36 + 2 = 82 (0x52). Versions 3 and 7 are unknown; 257 colours or 257 palettes exceed
  // the limit of 256.
  const Case cases[] = {
      {4, {}, "0100000000000000"},  // no palette: one transparent colour
      {4, {red, {0x12345678}}, "01000000ff000080"},  // only the first palette
      {6, {{}, {0x11223344}}, "02000000" "0100000000000000" "0100000022334411"},
      {6, {}, "01000000" "0100000000000000"},
      {5, {red}, "00000000" "52000000" "00000000"},  // an empty container's section: total size 8 + 74
      {2, {red}, ""},
      {3, {}, nullptr},
      {7, {}, nullptr},
      {4, {many}, nullptr},
      {6, std::vector<std::vector<uint32_t>>(257), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    KaMemStream s;
    // Every case passes frameCount 1, which only the version-5 section uses.
    EXPECT_EQ(WriteImgPalettes(c.version, c.palettes, 1, s), c.hex != nullptr);
    EXPECT_EQ(Hex(Bytes(s)), c.hex ? c.hex : "");  // nothing written when refused
  }
}

// Empty containers have the sizes of their format and read back as one
// transparent pixel for every frame.
TEST(ImgWriter, EmptyContainers) {
  struct Case {
    uint32_t version, palettes, frames, size;
  };
  // The version-6 palette section is a 4-byte count plus 8 bytes for each one-colour palette. Two
  // palettes give 4 + 16 = 20, and zero palettes still give one, 4 + 8 = 12. Version 1 and 2 have
  // no palette section, so one frame gives 32 + 36 + 2 = 70.
  const Case cases[] = {
      {4, 0, 3, 94},  // header 32, palette 8, frame 36, two links 16, pixel 2
      {1, 0, 1, 70},  // the pixel right after its record
      {2, 0, 1, 70},
      {5, 0, 1, 82},
      {6, 2, 1, 32 + 20 + 36 + 2},
      {6, 0, 2, 32 + 12 + 36 + 8 + 2},  // one palette at least
      {2, 0, 0, 32},
      {4, 0, 0, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.frames));
    auto s = std::make_shared<KaMemStream>();
    ASSERT_TRUE(WriteEmptyImg(c.version, *s, c.palettes, c.frames));
    ASSERT_EQ(s->GetSize(), c.size);
    // The total-size word is the second word of the version-5 section, at 32 + 4 = 36.
    if (c.version == 5) {
      EXPECT_EQ(LoadLe32(s->Data() + 36), c.size);  // the total-size word
    }
    // The node-table size at offset 16 is 36 + 8 × (frames − 1) = 8 × frames + 28, so 3 frames
    // give 52. Version 1 headers do not store it.
    if (c.frames != 0 && c.version != 1) {
      EXPECT_EQ(LoadLe32(s->Data() + 16), 8 * c.frames + 28);
    }

    // Reading the container back through the parser checks it against the reader, not only its
    // length.
    Vro vro;
    ASSERT_TRUE(vro.AttachStream(s) && vro.Parse());
    VroSubFile& entry = *vro.subFiles().front();
    ASSERT_TRUE(entry.EnsureImgLoaded()) << vro.LastError();
    EXPECT_EQ(entry.version, c.version);
    ASSERT_EQ(entry.nodes.size(), c.frames);
    if (c.version == 6) {
      EXPECT_EQ(entry.palettes.size(), std::max(c.palettes, 1u));
    }
    for (uint32_t f = 0; f < c.frames; ++f) {
      PictureBuffer picture;
      ASSERT_TRUE(vro.ExtractPictureToStream(u"", f, picture, nullptr)) << vro.LastError();
      ASSERT_EQ(picture.width * picture.height, 1u);
      EXPECT_EQ(picture.pixels.Data()[3], 0);  // transparent
    }
  }
  KaMemStream s;
  // Both calls are refused before any write, so the stream stays at size 0.
  EXPECT_FALSE(WriteEmptyImg(3, s, 0, 1));
  EXPECT_FALSE(WriteEmptyImg(6, s, 257, 1));
  EXPECT_EQ(s.GetSize(), 0u);
}

}  // namespace
