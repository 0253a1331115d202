/*
 * Tests NormalizeImgContainer by building containers word by word, normalising them in a memory
 * stream and comparing the bytes that come out. HeaderA writes the form with the 16-byte magic and
 * a table-size word, and HeaderB writes the form with the 24-byte magic and none. Frame writes a
 * 36-byte record, and Normalised checks that each call succeeds and leaves the position at 0. The
 * first test lists exact rewrites, and the second feeds inputs that must come back byte for byte.
 * The third runs every img fixture through the real reader before and after normalising.
 */
#include "formats/edit/NormalizeImg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "formats/archive/LittleEndian.h"
#include "formats/archive/Vro.h"
#include "formats/testing/Fixtures.h"

namespace {

using formats_testing::Fixtures;

// Each word is appended through AppendLe32 in the order given, so Words({1, 0}) gives 8 bytes.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) AppendLe32(out, w);
  return out;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The result is 32 bytes: the 16-byte magic, then index size, a zero word, version and frame
// count.
std::vector<uint8_t> HeaderA(uint32_t indexSize, uint32_t version, uint32_t frames) {
  const std::string magic("Tessil Img File\0", 16);
  return Join({{magic.begin(), magic.end()}, Words({indexSize, 0, version, frames})});
}

// The result is 32 bytes: the 24-byte literal with its padding NULs, then version and frame count.
// This form has no table-size word.
std::vector<uint8_t> HeaderB(uint32_t version, uint32_t frames) {
  const std::string magic("Tessil Image File\0\0\0\0\0\0\0", 24);
  return Join({{magic.begin(), magic.end()}, Words({version, frames})});
}

// A frame record: format, type, width, height, data size, x, y, frame size.
std::vector<uint8_t> Frame(uint32_t format, uint32_t type, uint32_t w, uint32_t h, uint32_t size) {
  // The record is nine words, 36 bytes; the frame-size pair repeats w and h.
  return Words({format, type, w, h, size, 0, 0, w, h});
}

// An empty input is never written, so the stream stays empty. The whole stream content is
// returned, whatever its length.
std::vector<uint8_t> Normalised(const std::vector<uint8_t>& in) {
  KaMemStream s;
  EXPECT_TRUE(in.empty() || s.Write(in.data(), static_cast<uint32_t>(in.size())));
  EXPECT_TRUE(NormalizeImgContainer(s));
  EXPECT_EQ(s.Tell(), 0u);
  return std::vector<uint8_t>(s.Data(), s.Data() + s.GetSize());
}

TEST(NormalizeImg, Changes) {
  const std::vector<uint8_t> pixel{0xAB, 0xCD};
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    std::vector<uint8_t> in, out;
  };
  // Worked sizes: in version 1 the table takes the inline data, so 36 + 8 + 8 gives 52. In version
  // 2 it does not, so 36 + 8 gives 44. For version 5, the 16-word texture frame plus the 36-byte
  // record gives 100. That version-5 1x1 frame keeps its size word of 4, because only versions 1
  // and 2 have the word rewritten. For the version-4 case, 72 is exactly two 36-byte records, so
  // it stays.
  const Case cases[] = {
      {"version 4 without colours gets one; the table keeps its size",
       Join({HeaderA(72, 4, 2), Words({0}), Frame(16, 5, 1, 2, 8), Frame(16, 5, 1, 2, 8), data, data}),
       Join({HeaderA(72, 4, 2), Words({1, 0}), Frame(16, 5, 1, 2, 8), Frame(16, 5, 1, 2, 8), data, data})},
      {"version 6 without palettes gets one",
       Join({HeaderA(8, 6, 1), Words({0}), Words({17, 0})}),
       Join({HeaderA(8, 6, 1), Words({1, 1, 0}), Words({17, 0})})},
      {"a single stored pixel declares 2 bytes in version 2",
       Join({HeaderA(36, 2, 1), Frame(14, 5, 1, 1, 4), pixel}),
       Join({HeaderA(36, 2, 1), Frame(14, 5, 1, 1, 2), pixel})},
      {"and 4 in version 1, where its 2 bytes follow the record",
       Join({HeaderB(1, 2), Frame(14, 5, 1, 1, 2), pixel, Frame(14, 5, 1, 1, 7), pixel}),
       Join({HeaderB(1, 2), Frame(14, 5, 1, 1, 4), pixel, Frame(14, 5, 1, 1, 4), pixel})},
      {"a frame without data keeps its size word",
       Join({HeaderA(72, 2, 2), Frame(14, 5, 1, 1, 0), Frame(16, 5, 1, 2, 8), data}),
       Join({HeaderA(72, 2, 2), Frame(14, 5, 1, 1, 0), Frame(16, 5, 1, 2, 8), data})},
      {"version 1 with the 16-byte magic gets its table's size",
       Join({HeaderA(0, 1, 2), Frame(16, 5, 1, 2, 8), data, Words({17, 0})}),
       Join({HeaderA(52, 1, 2), Frame(16, 5, 1, 2, 8), data, Words({17, 0})})},
      {"later versions: a size short of the table, which puts the data inside it, becomes the table's",
       Join({HeaderA(0, 2, 2), Frame(16, 5, 1, 2, 8), Words({17, 0}), data}),
       Join({HeaderA(44, 2, 2), Frame(16, 5, 1, 2, 8), Words({17, 0}), data})},
      {"a larger one stays, as it places the data behind the gap",
       Join({HeaderA(48, 2, 1), Frame(16, 5, 1, 2, 8), Words({0, 0, 0}), data}),
       Join({HeaderA(48, 2, 1), Frame(16, 5, 1, 2, 8), Words({0, 0, 0}), data})},
      {"version 5 texture frames are 64 bytes: 64 + 36 make the table",
       Join({HeaderA(64, 5, 2), Words({0, 0, 0}), Frame(16, 6, 2, 2, 0), Words({0, 0, 0, 0, 2, 2, 0}),
             Frame(14, 5, 1, 1, 4), pixel}),
       Join({HeaderA(100, 5, 2), Words({0, 0, 0}), Frame(16, 6, 2, 2, 0), Words({0, 0, 0, 0, 2, 2, 0}),
             Frame(14, 5, 1, 1, 4), pixel})},
  };
  // SCOPED_TRACE names the case in any failure, since all cases share one EXPECT_EQ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Normalised(c.in), c.out);
  }
}

// Whatever the normaliser cannot walk whole as the reader would is left as
// it is, and the walk stays within the stream however large the counts.
TEST(NormalizeImg, LeavesWhatItCannotWalk) {
  // Builds a version-4 container with a given colour count. Counts of 257 and 0xFFFFFFFF are ones
  // the reader refuses, so not even a palette may be added.
  const auto v4 = [](uint32_t colours) { return Join({HeaderA(0, 4, 1), Words({colours}), Frame(16, 5, 1, 1, 4)}); };
  const std::vector<std::vector<uint8_t>> cases = {
      Join({HeaderA(0, 2, 0xFFFFFFFF), Frame(14, 5, 1, 1, 4)}),               // frames it cannot hold
      Join({HeaderA(0, 2, 2), Frame(14, 5, 1, 1, 4), Words({14, 5, 1})}),    // a record cut short
      Join({HeaderB(1, 2), Frame(16, 5, 100, 100, 1), Words({17, 0})}),      // inline data past the end
      Join({HeaderA(0, 5, 1), Words({0x10000000, 0, 0}), Frame(16, 5, 1, 1, 4)}),  // textures it cannot hold
      Join({HeaderA(0, 6, 1), Words({300})}),                                // more palettes than the reader takes
      v4(257),
      v4(0xFFFFFFFF),
      Join({HeaderA(0, 3, 1), Frame(14, 5, 1, 1, 4)}),                       // unknown versions
      Join({HeaderA(0, 7, 1), Frame(14, 5, 1, 1, 4)}),
      Join({HeaderA(0, 4, 0), Words({0})}),                                  // no frames
      HeaderA(0, 2, 1),
      Words({1, 2, 3, 4, 5, 6, 7, 8, 9}),                                    // not a container
      {},
  };
  // Each input must come back exactly as it went in; the trace gives the failing case's index.
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Normalised(cases[i]), cases[i]);
  }
}

// What the reader finds in every container the independent builder wrote:
// the same frames, with the same data, after normalising.
struct Reading {
  // Stays 0 when the container does not load, so two unloadable readings compare equal.
  uint32_t version = 0;
  size_t palettes = 0;
  // Eleven fields per node, including the texture index and U, so a shifted texture frame shows up
  // too.
  std::vector<std::vector<uint32_t>> nodes;  // the fields of each node
  std::vector<std::string> data;             // each node's bytes

  // Copies the bytes into a fresh stream, parses them as an archive and reads only the first
  // entry. When the image does not load, the Reading stays default, which still compares equal to
  // another unloadable one.
  static Reading Of(const std::vector<uint8_t>& bytes) {
    auto s = std::make_shared<KaMemStream>();
    EXPECT_TRUE(s->Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    Vro vro;
    EXPECT_TRUE(vro.AttachStream(s) && vro.Parse());
    VroSubFile& entry = *vro.subFiles().front();
    Reading r;
    if (!entry.EnsureImgLoaded()) return r;
    r.version = entry.version;
    r.palettes = entry.palettes.size();
    for (const auto& n : entry.nodes) {
      r.nodes.push_back({n->format, n->type, n->width, n->height, n->dataSize, static_cast<uint32_t>(n->coordX),
                         static_cast<uint32_t>(n->coordY), n->frameWidth, n->frameHeight, n->texIndex, n->texU});
      KaMemStream out;
      // The reader is given each node's own size, offset and type. A failed read is recorded as a
      // marker, so a frame unreadable before must stay unreadable after.
      const bool read = vro.ReadNodeData(out, n->dataSize, n->dataOffset, n->type, entry);
      r.data.push_back(read ? std::string(out.Data(), out.Data() + out.GetSize()) : "unreadable");
    }
    return r;
  }
};

// For each fixture of kind img, the version, every node's fields and every node's bytes must
// match. Only the palette count may change.
TEST(NormalizeImg, ReaderFindsTheSameFrames) {
  size_t checked = 0;
  for (const auto& [name, file] : Fixtures::Get().Files()) {
    if (file.line.Text("kind") != "img") continue;
    SCOPED_TRACE(name);
    const auto bytes = testing_support::ReadFileBytes(Fixtures::Path(name));
    const Reading before = Reading::Of(bytes);
    const Reading after = Reading::Of(Normalised(bytes));
    EXPECT_EQ(after.version, before.version);
    EXPECT_EQ(after.nodes, before.nodes);
    EXPECT_EQ(after.data, before.data);
    // This repeats the rule in the header: only version 4 or 6, with no palettes and at least one
    // frame, gains exactly one.
    const bool gainsPalette =
        before.palettes == 0 && !before.nodes.empty() && (before.version == 4 || before.version == 6);
    EXPECT_EQ(after.palettes, before.palettes + (gainsPalette ? 1 : 0));
    ++checked;
  }
  // At least 21 fixtures must be checked, so an empty or misfiltered fixture list cannot pass by
  // checking nothing.
  EXPECT_GT(checked, 20u);
}

}  // namespace
