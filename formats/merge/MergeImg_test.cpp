#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/reason/Reason.h"
#include "common/stream/KaMemStream.h"
#include "formats/archive/Vro.h"
#include "formats/edit/testing/EditTesting.h"
#include "formats/options/ExtractOptions.h"
#include "formats/reason/FormatReasons.h"
#include "formats/spriteedit/testing/SpriteEditTesting.h"
#include "formats/testing/CountingMemory.h"

namespace {

using namespace sprite_testing;
using edit_testing::Hex;

// An opaque square of side n in one colour (B, G, R), as frame JSON.
std::string Square(uint32_t n, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
  std::string pixels;
  for (uint32_t i = 0; i < n * n; ++i) pixels += Hex(std::string{char(b), char(g), char(r), char(0xFF)});
  return Frame(16, 6, n, n, x, y, n + 1, n + 2, pixels);
}

const std::string kDot = Frame(16, 5, 1, 1, 0, 0, 3, 3, "00000000");

// Sources: each a sprite description, written as a lone sprite file or an
// archive, handed over as memory streams.
struct Sources {
  testing_support::TempDir dir;
  std::vector<std::shared_ptr<KaIStream>> streams;
  void Add(const std::string& sprite, bool inArchive = false) {
    const fs::path path = dir.path() / ("s" + std::to_string(streams.size()));
    edit_testing::BuildArchive(path, inArchive ? Recipe({Item("first.img", sprite), Item::Text("x", "y")})
                                               : "{\"lone\": " + sprite + "}");
    AddBytes(testing_support::ReadFileBytes(path));
  }
  void AddBytes(const std::vector<uint8_t>& bytes) {
    auto s = std::make_shared<KaMemStream>();
    if (!bytes.empty()) s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    s->Seek(0, kSeekBegin);
    streams.push_back(s);
  }
  std::vector<VRO_EXOPT> Options() const { return std::vector<VRO_EXOPT>(streams.size()); }
};

// A frame-count question as "target done/total: frames of the source,
// frames of the longest" (its extras).
std::string FrameCountQuestion(const VRO_CALLBACK_PARAM& p) {
  std::string text = WideToUtf8(p.target) + " " + std::to_string(p.done) + "/" + std::to_string(p.total) + ":";
  for (const VroExtra& extra : p.extras) text += " " + std::to_string(std::get<uint32_t>(extra));
  return text;
}

// The merged container in out (after `lead` bytes) as a lone sprite file.
fs::path Written(const fs::path& dir, KaMemStream& out, uint32_t lead = 0) {
  const fs::path path = dir / "merged.img";
  testing_support::WriteFileBytes(path, std::vector<uint8_t>(out.Data() + lead, out.Data() + out.GetSize()));
  return path;
}

TEST(MergeImg, LaterSourcesLieOnTop) {
  Sources s;
  s.Add(Sprite(2, {Square(10, 0, 0, 1, 2, 3), kDot, kDot}));
  s.Add(Sprite(6, {Square(10, 5, 5, 7, 8, 9), Link(0), kDot}, "[[1]]"), true);
  KaMemStream out;
  const uint32_t lead = 0x12345678;
  out.Write(&lead, 4);
  Vro vro;
  ASSERT_TRUE(vro.MergeImg({}, s.Options(), out, s.streams, 2, {})) << vro.LastError();
  EXPECT_EQ(out.Tell(), out.GetSize());
  std::string pixels;
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) {
      const bool second = x >= 5 && y >= 5, first = x < 10 && y < 10;
      pixels += second ? "070809ff" : first ? "010203ff" : "00000000";
    }
  }
  // Frame 1: the second source's link shows its frame 0 over the first's dot.
  EXPECT_EQ(CheckSprite(Written(s.dir.path(), out, 4), "lone",
                        Sprite(2, {Frame(16, 6, 15, 15, 0, 0, 11, 12, pixels), Square(10, 5, 5, 7, 8, 9),
                                   Frame(16, 6, 1, 1, 0, 0, 3, 3, "00000000")})),
            "");
}

TEST(MergeImg, VersionsAndFrameCodes) {
  struct Case {
    int32_t version;
    std::vector<uint32_t> codes;
    uint32_t written;
    std::vector<uint32_t> formats;
  };
  const Case cases[] = {
      {6, {}, 2, {16, 16, 16}}, {1, {}, 1, {16, 16, 16}}, {0, {}, 2, {16, 16, 16}}, {3, {}, 2, {16, 16, 16}},
      {-7, {}, 2, {16, 16, 16}}, {2, {0xA1}, 2, {14, 16, 16}}, {1, {0xA2, 0x20, 0xA1, 0xA1}, 1, {15, 16, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Sources s;
    s.Add(Sprite(2, {Square(2, 1, 1, 10, 20, 30), Square(3, 0, 0, 40, 50, 60), Square(2, -1, -1, 70, 80, 90)}));
    KaMemStream out;
    Vro vro;
    ASSERT_TRUE(vro.MergeImg(c.codes, s.Options(), out, s.streams, c.version, {})) << vro.LastError();
    std::vector<std::string> frames;
    const std::string colours[] = {"0a141eff", "28323cff", "46505aff"};
    const uint32_t sides[] = {2, 3, 2};
    for (size_t f = 0; f < 3; ++f) {
      std::string bgra;
      for (uint32_t i = 0; i < sides[f] * sides[f]; ++i) bgra += colours[f];
      frames.push_back("{\"format\": " + std::to_string(c.formats[f]) + ", \"type\": 6, \"width\": " +
                       std::to_string(sides[f]) + ", \"bgra\": \"" + bgra + "\"}");
    }
    EXPECT_EQ(CheckSprite(Written(s.dir.path(), out), "lone", Sprite(c.written, frames)), "");
  }
}

TEST(MergeImg, ShorterSourcesAndQuestions) {
  Sources s;
  s.Add(Sprite(2, {Square(2, 0, 0, 1, 1, 1), Square(2, 0, 0, 2, 2, 2)}));
  s.AddBytes({1, 2, 3});  // not a sprite container
  s.Add(Sprite(2, {Square(2, 0, 0, 3, 3, 3), kDot, Square(2, 4, 4, 5, 5, 5), Square(1, 0, 0, 6, 6, 6)}));
  std::vector<std::string> asked;
  int retries = 1;
  KaMemStream out;
  Vro vro;
  ASSERT_TRUE(vro.MergeImg({}, s.Options(), out, s.streams, 2, [&](VRO_CALLBACK_PARAM& p) {
    EXPECT_EQ(p.operation, kVroOpMergeImg);
    if (p.status == VRO_STATUS_QUESTION_1) {
      asked.push_back("unreadable " + WideToUtf8(p.target));
      p.answer = retries-- > 0 ? 2 : 0;
    } else if (p.status == VRO_STATUS_QUESTION_2) {
      EXPECT_EQ(p.answer, 0);
      EXPECT_EQ(p.index, -1);
      EXPECT_EQ(p.subject, u"");
      asked.push_back("shorter " + FrameCountQuestion(p));
    } else if (p.index == 1 && p.target == u"2") {
      p.answer = 1;  // leave the third source out of frame 1
    }
  })) << vro.LastError();
  // The shorter source (stream 0) is the first of the two usable ones; its
  // frame count and the longest's follow the record.
  EXPECT_EQ(asked, (std::vector<std::string>{"unreadable 1", "unreadable 1", "shorter 0 1/2: 2 4"}));
  // A picture of one pixel (frame 3 of the third source) counts as none.
  EXPECT_EQ(CheckSprite(Written(s.dir.path(), out), "lone",
                        Sprite(2, {Square(2, 0, 0, 3, 3, 3), Square(2, 0, 0, 2, 2, 2), Square(2, 4, 4, 5, 5, 5),
                                   Frame(16, 6, 1, 1, 0, 0, 2, 3, "00000000")})),
            "");
}

TEST(MergeImg, OneAnswerForEveryShorterSource) {
  Sources s;
  s.Add(Sprite(2, {Square(2, 0, 0, 1, 1, 1)}));
  s.Add(Sprite(2, {Square(2, 0, 0, 2, 2, 2), Square(2, 0, 0, 2, 2, 2), Square(2, 0, 0, 2, 2, 2)}));
  s.Add(Sprite(2, {Square(2, 0, 0, 3, 3, 3), Square(2, 0, 0, 3, 3, 3)}));
  s.AddBytes({1, 2, 3});
  const struct {
    int32_t answer;
    std::vector<std::string> asked;
  } cases[] = {
      {0, {"0 1/3: 1 3", "2 3/3: 2 3"}},
      {kVroAnswerForAll, {"0 1/3: 1 3"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    KaMemStream out;
    Vro vro;
    ASSERT_TRUE(vro.MergeImg({}, s.Options(), out, s.streams, 2, [&](VRO_CALLBACK_PARAM& p) {
      if (p.status == VRO_STATUS_QUESTION_1) {
        EXPECT_TRUE(IsReason(p.reason, reasons::kNoKnownMagic)) << p.reason;
        p.answer = 1;
      } else if (p.status == VRO_STATUS_QUESTION_2) {
        asked.push_back(FrameCountQuestion(p));
        p.answer = c.answer;
      }
    })) << vro.LastError();
    EXPECT_EQ(asked, c.asked) << c.answer;
  }
}

TEST(MergeImg, Refusals) {
  Sources s;
  s.Add(Sprite(2, {Square(2, 0, 0, 1, 1, 1)}));
  s.AddBytes({});
  KaMemStream out;
  Vro vro;
  EXPECT_FALSE(vro.MergeImg({}, {}, out, {}, 2, {}));
  EXPECT_FALSE(vro.MergeImg({}, std::vector<VRO_EXOPT>(1), out, s.streams, 2, {}));
  // An unreadable source without a callback, or answered -1 or 3.
  EXPECT_FALSE(vro.MergeImg({}, s.Options(), out, s.streams, 2, {}));
  for (int32_t answer : {-1, 3}) {
    EXPECT_FALSE(vro.MergeImg({}, s.Options(), out, s.streams, 2, [&](VRO_CALLBACK_PARAM& p) { p.answer = answer; }));
  }
  // No source left.
  Sources none;
  none.AddBytes({7});
  EXPECT_FALSE(vro.MergeImg({}, none.Options(), out, none.streams, 2, [](VRO_CALLBACK_PARAM& p) { p.answer = 0; }));
  EXPECT_FALSE(vro.LastError().empty());
  // -1 to a progress report stops.
  Sources one;
  one.Add(Sprite(2, {Square(2, 0, 0, 1, 1, 1)}));
  EXPECT_FALSE(vro.MergeImg({}, one.Options(), out, one.streams, 2, [](VRO_CALLBACK_PARAM& p) { p.answer = -1; }));
}

// Frames that would merge into a picture wider than a frame holds: the
// source that would widen it is left out of that frame, when the page agrees.
TEST(MergeImg, FramesTooLargeToMerge) {
  Sources s;
  s.Add(Sprite(2, {Square(2, 0, 0, 1, 1, 1), Square(2, 0, 0, 1, 1, 1)}));
  s.Add(Sprite(2, {Square(2, 70000, 0, 2, 2, 2), Square(2, 1, 1, 2, 2, 2)}));
  KaMemStream out;
  Vro vro;
  EXPECT_FALSE(vro.MergeImg({}, s.Options(), out, s.streams, 2, {}));
  EXPECT_NE(vro.LastError().find("larger"), std::string::npos) << vro.LastError();
  out.Clear();
  std::vector<int32_t> asked;
  ASSERT_TRUE(vro.MergeImg({}, s.Options(), out, s.streams, 2, [&](VRO_CALLBACK_PARAM& p) {
    if (p.status != VRO_STATUS_QUESTION_1) return;
    asked.push_back(p.index);
    p.answer = 0;
  })) << vro.LastError();
  EXPECT_EQ(asked, std::vector<int32_t>{0});
  EXPECT_EQ(CheckSprite(Written(s.dir.path(), out), "lone",
                        Sprite(2, {Square(2, 0, 0, 1, 1, 1), "{\"width\": 3, \"height\": 3}"})),
            "");
}

// Each source's frame takes its share of the memory for pictures before it
// is drawn, the merged frame its share before the pictures are laid
// together, and a frame's shares go before the next frame is made. A share
// refused leaves the source out of that frame, as the page answers, or ends
// the merge with the reason.
TEST(MergeImg, FramesAreMadeOneAtATimeWithinTheMemoryForPictures) {
  Sources s;
  s.Add(Sprite(2, {Square(10, 0, 0, 1, 2, 3), Square(20, 0, 0, 1, 2, 3)}));
  s.Add(Sprite(2, {Square(10, 5, 5, 7, 8, 9), Square(20, 30, 0, 7, 8, 9)}));
  formats_testing::CountingMemory memory;
  KaMemStream out;
  Vro vro;
  ASSERT_TRUE(vro.MergeImg({}, s.Options(), out, s.streams, 2, {}, &memory)) << vro.LastError();
  // Two renders and the combined picture for each frame: 15 x 15, then 50 x 20.
  ASSERT_EQ(memory.asked.size(), 6u);
  EXPECT_EQ(memory.asked[2], 15u * 15 * 4);
  EXPECT_EQ(memory.asked[5], 50u * 20 * 4);
  EXPECT_LT(memory.peak, 3u * 50 * 20 * 4 + 2 * memory.LargestAsked());
  EXPECT_EQ(memory.held, 0u);

  formats_testing::CountingMemory refusing;
  refusing.refuse = true;
  KaMemStream none;
  EXPECT_FALSE(vro.MergeImg({}, s.Options(), none, s.streams, 2, {}, &refusing));
  // Frames and sources in reasons are counted from 1, as the user counts them.
  EXPECT_EQ(ReasonsInEnglish(vro.LastError()), std::string("frame 1 of source 1 cannot be drawn: ") +
                                                   formats_testing::CountingMemory::kRefusal);
  std::vector<std::string> reasons;
  KaMemStream empty;
  ASSERT_TRUE(vro.MergeImg({}, s.Options(), empty, s.streams, 2,
                           [&](VRO_CALLBACK_PARAM& p) {
                             if (p.status != VRO_STATUS_QUESTION_1) return;
                             reasons.push_back(p.reason);
                             p.answer = 1;
                           },
                           &refusing));
  EXPECT_EQ(reasons.size(), 4u);
  EXPECT_EQ(ReasonsInEnglish(reasons[3]), std::string("frame 2 of source 2 cannot be drawn: ") +
                                              formats_testing::CountingMemory::kRefusal);
  // Every frame is left without a source: one transparent pixel.
  EXPECT_EQ(CheckSprite(Written(s.dir.path(), empty), "lone",
                        Sprite(2, {Frame(16, 6, 1, 1, 0, 0, 0, 0, "00000000"), Frame(16, 6, 1, 1, 0, 0, 0, 0, "00000000")})),
            "");
}

}  // namespace
