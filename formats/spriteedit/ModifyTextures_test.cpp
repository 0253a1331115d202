/*
 * Tests Vro::ModifyTextures from start to finish. Each case builds a small archive with the
 * sprite_testing helpers and replaces frames from PNG fixtures written by a Python script. It then
 * reads the rebuilt sprite back and compares it with an expected description, or checks that a
 * refused edit left the archive's bytes unchanged. The cases cover the stored format each selector
 * gives, the crop, anchor and frame-size options, reports and questions with their answers,
 * refused pictures and frame lists, and memory shares. Tests that set the import thread count set
 * it back to 0, since the setting is process-wide.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/reason/Reason.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/testing/EditTesting.h"
#include "formats/pixel/testing/PictureTesting.h"
#include "formats/spriteedit/ImportThreads.h"
#include "formats/spriteedit/testing/SpriteEditTesting.h"
#include "formats/testing/CountingMemory.h"

namespace {

using namespace sprite_testing;
using edit_testing::Hex;
using testing_support::ReadFileBytes;

// The pictures of the PNG decoder's tests (written by Pillow and by hand:
// palette with tRNS, 16-bit, grey, interlaced), with their pixels as Pillow
// reads them.
struct Pictures {
  testing_support::TempDir dir;
  std::vector<picture_testing::Case> cases;
  // Runs png_fixtures.py into dir and keeps the pictures it reports with their sizes; Inputs()
  // holds a single instance, so the script runs once per test program.
  Pictures() { cases = picture_testing::BuildCases("png_fixtures.py", dir.path()); }
  fs::path Png(const std::string& name) const { return dir.path() / (name + ".png"); }
  // The expected pixels of a fixture: its .bgra file, hex-encoded so it can be set into the
  // expected sprite text.
  std::string Bgra(const std::string& name) const {
    const auto bytes = ReadFileBytes(dir.path() / (name + ".bgra"));
    return Hex(std::string(bytes.begin(), bytes.end()));
  }
  // Looks a fixture up by name; an unknown name adds a non-fatal failure and falls back to the
  // first case so the caller can still build its expectation, which needs at least one case to
  // exist.
  const picture_testing::Case& Size(const std::string& name) const {
    for (const auto& c : cases)
      if (c.name == name) return c;
    ADD_FAILURE() << name;
    return cases.front();
  }
};

const Pictures& Inputs() {
  // Built on first use and kept until the program ends, so its temporary folder outlives every
  // test that copies from it.
  static const Pictures pictures;
  return pictures;
}

// What a replaced frame holds: the picture in `format`, zlib-compressed, at
// the key point and frame size given.
std::string Replaced(const std::string& picture, uint32_t format, int32_t x, int32_t y, uint32_t fw, uint32_t fh) {
  // Width and height come from the fixture, not the old frame: a replaced frame takes the
  // picture's own size, while x, y, fw and fh are those of the frame it replaces.
  const auto& size = Inputs().Size(picture);
  return "{\"format\": " + std::to_string(format) + ", \"type\": 6, \"width\": " + std::to_string(size.width) +
         ", \"height\": " + std::to_string(size.height) + ", \"x\": " + std::to_string(x) +
         ", \"y\": " + std::to_string(y) + ", \"fw\": " + std::to_string(fw) + ", \"fh\": " + std::to_string(fh) +
         ", \"bgra\": \"" + Inputs().Bgra(picture) + "\"}";
}

// F15 is a 1 x 2 frame in format 15 at key point (1, 2) with frame size 3 x 4, and F16 a 1 x 1
// frame in format 16 at (-5, -6) with frame size 7 x 8, as the expectations for frames 0 and 1
// bear out.
const std::string F15 = Frame(15, 5, 1, 2, 1, 2, 3, 4, "a1a2a3a4");
const std::string F16 = Frame(16, 6, 1, 1, -5, -6, 7, 8, "01020304");
// A frame in format 18, which selector 0 stores as format 14, the same format selectors 161 and
// 501 give.
const std::string Dxt1 = Frame(18, 6, 4, 4, 9, 9, 4, 4, "00112233445566778899aabbccddeeff");
// The version-5 last frame: its key point (3, 3) and frame size 2 x 2 differ from F16's, so the
// expected placement of frame 4 depends on the version.
const std::string Tex = R"({"format": 16, "type": 6, "width": 2, "height": 2, "x": 3, "y": 3, "fw": 2, "fh": 2,
                            "tex": [0, 0, 0, 0, 2, 2, 0]})";
// One 2 x 2 texture in format 16: 16 bytes, 4 for each pixel.
const std::string kTexture = R"([{"format": 16, "width": 2, "height": 2, "hex": "00112233445566778899aabbccddeeff"}])";

// A folder of pictures named after frames 0 to 4.
fs::path FrameFolder(const fs::path& dir) {
  const fs::path folder = dir / "frames";
  fs::create_directory(folder);
  const char* pictures[] = {"palette_trns", "rgba16", "grey8", "interlaced", "rgb8_trns"};
  // The files are named 0.png to 4.png so that a folder path finds frame i's picture as i.png.
  for (int i = 0; i < 5; ++i) fs::copy_file(Inputs().Png(pictures[i]), folder / (std::to_string(i) + ".png"));
  return folder;
}

TEST(ModifyTextures, InputsAreSoundPngFiles) {
  for (const char* name : {"palette_trns", "rgba16", "grey8", "interlaced", "rgb8_trns"}) {
    // Checks the fixtures themselves with pngcheck, so a failure in the other tests points at the
    // decoder rather than at a damaged input; stderr is folded into the text shown on failure.
    const auto run = testing_support::RunCommand("pngcheck -q " + Inputs().Png(name).string() + " 2>&1");
    EXPECT_EQ(run.status, 0) << name << ": " << run.text;
  }
}

TEST(ModifyTextures, FormatsFollowTheSelectorInEveryVersion) {
  struct Case {
    uint32_t version;
    int32_t selector;
    uint32_t formats[5];  // stored format of frames 0-4
  };
  // Selector 0 follows the old frame: format 15 stays 15, 16 stays 16, the link at frame 2 takes
  // frame 0's 15, and the format-18 frame becomes 14. Selectors 161 and 501 give 14, 162 and 503
  // give 15, and 7, matching none of them, gives 16.
  const Case cases[] = {
      {1, 0, {15, 16, 15, 14, 16}}, {2, 0, {15, 16, 15, 14, 16}}, {4, 0, {15, 16, 15, 14, 16}},
      {5, 0, {15, 16, 15, 14, 16}}, {6, 0, {15, 16, 15, 14, 16}}, {2, 161, {14, 14, 14, 14, 14}},
      {2, 501, {14, 14, 14, 14, 14}}, {2, 162, {15, 15, 15, 15, 15}}, {2, 503, {15, 15, 15, 15, 15}},
      {2, 7, {16, 16, 16, 16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + ", selector " + std::to_string(c.selector));
    // Frame 2 links to frame 0; in version 5, frame 4 is cut out of a texture.
    const std::string last = c.version == 5 ? Tex : F16;
    const std::string textures = c.version == 5 ? kTexture : "[]";
    // Versions 4 and 6 carry a single one-colour palette; version 5 carries kTexture instead, and
    // versions 1 and 2 carry neither.
    const std::string palettes = c.version >= 4 && c.version != 5 ? "[[1]]" : "[]";
    // b.txt sits beside the sprite so CheckOthersKept can show that the rebuild touched no other
    // entry.
    Archive a({Item::Text("b.txt", "keep"), Item("a.img", Sprite(c.version, {F15, F16, Link(0), Dxt1, last}, palettes, textures))});
    const auto before = a.Records();
    const fs::path folder = FrameFolder(a.dir.path());
    // The folder given with a trailing separator of either kind.
    ASSERT_TRUE(a.vro.ModifyTextures({4, 0, 1, 2, 3, 3}, u"a.img", c.selector, Utf8ToWide(folder.string()) + u"\\",
                                     0, {}))
        << a.vro.LastError();
    // Options 0 keep each old frame's key point and frame size. The link at frame 2 gets frame 0's
    // (1, 2, 3, 4) because the holder is resolved before placing, and in version 5 the last frame
    // keeps Tex's (3, 3, 2, 2) instead of F16's (-5, -6, 7, 8).
    const int32_t lastX = c.version == 5 ? 3 : -5;
    const uint32_t lastW = c.version == 5 ? 2 : 7;
    const std::string expected = Sprite(
        c.version,
        {Replaced("palette_trns", c.formats[0], 1, 2, 3, 4), Replaced("rgba16", c.formats[1], -5, -6, 7, 8),
         Replaced("grey8", c.formats[2], 1, 2, 3, 4), Replaced("interlaced", c.formats[3], 9, 9, 4, 4),
         Replaced("rgb8_trns", c.formats[4], lastX, c.version == 5 ? 3 : -6, lastW, c.version == 5 ? 2 : 8)},
        palettes, textures);
    // The sprite is the archive's second item, after b.txt, hence "1".
    EXPECT_EQ(CheckSprite(a.path, "1", expected), "");
    // Everything but item 1 must match the records taken before the edit.
    EXPECT_EQ(CheckOthersKept(a.path, before, 1), "");
  }
}

// Pictures that only Pillow writes, for the crop, anchor and frame size options.
fs::path PillowPicture(const fs::path& dir, const std::string& name, int width, int height, int left, int top,
                       int right, int bottom) {
  const fs::path path = dir / (name + ".png");
  // Writes a fully transparent RGBA picture whose only opaque pixels form the box from (l, t) up
  // to but not including (r, b), each holding (x, y, 200, 255), so a crop to alpha should leave
  // exactly that box.
  const int status = testing_support::RunPython(
      "import sys\nfrom PIL import Image\n"
      "w, h, l, t, r, b = map(int, sys.argv[2:8])\n"
      "im = Image.new('RGBA', (w, h), (9, 8, 7, 0))\n"
      "for y in range(t, b):\n"
      "    for x in range(l, r):\n"
      "        im.putpixel((x, y), (x, y, 200, 255))\n"
      "im.save(sys.argv[1])\n",
      {path.string(), std::to_string(width), std::to_string(height), std::to_string(left), std::to_string(top),
       std::to_string(right), std::to_string(bottom)});
  EXPECT_EQ(status, 0);
  return path;
}

std::string Geometry(uint32_t width, uint32_t height, int32_t x, int32_t y, uint32_t fw, uint32_t fh) {
  return "{\"format\": 16, \"type\": 6, \"width\": " + std::to_string(width) + ", \"height\": " +
         std::to_string(height) + ", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
         ", \"fw\": " + std::to_string(fw) + ", \"fh\": " + std::to_string(fh) + "}";
}

TEST(ModifyTextures, CropAnchorAndFrameSize) {
  testing_support::TempDir dir;
  // 100 x 80 with an opaque 40 x 30 box at (10, 5).
  const fs::path boxed = PillowPicture(dir.path(), "boxed", 100, 80, 10, 5, 50, 35);
  // No opaque pixel at all.
  const fs::path clear = PillowPicture(dir.path(), "clear", 60, 50, 0, 0, 0, 0);
  // Opaque everywhere, so a crop would not change it.
  const fs::path full = PillowPicture(dir.path(), "full", 60, 50, 0, 0, 60, 50);
  // Worked from the old frame: boxed, cropped, is 40 x 30 at 100 + 10 and 200 + 5. An all-clear
  // picture crops to 1 x 1 at the old key point. Keeping right and bottom puts 60 x 50 at 100 + 64
  // - 60 = 104 and 200 + 64 - 50 = 214. Growing takes the larger of 32 and each side. With all
  // three bits, the crop lands at 110 + 24 = 134 and 205 + 34 = 239, and the frame grows to 40 x
  // 32.
  struct Case {
    fs::path picture;
    uint32_t options;
    std::string frame;
  };
  // The old frame: 64 x 64 at (100, 200), frame size 32 x 32.
  const Case cases[] = {
      {boxed, 0x4, Geometry(40, 30, 110, 205, 32, 32)},
      {clear, 0x4, Geometry(1, 1, 100, 200, 32, 32)},
      {full, 0x1, Geometry(60, 50, 104, 214, 32, 32)},
      {full, 0x2, Geometry(60, 50, 100, 200, 60, 50)},
      {boxed, 0x7, Geometry(40, 30, 134, 239, 40, 32)},
  };
  // 64 x 64 pixels of 4 bytes as hex, two characters for each byte.
  const std::string zeros(64 * 64 * 4 * 2, '0');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture.string() + " " + std::to_string(c.options));
    Archive a({Item("a.img", Sprite(2, {Frame(16, 6, 64, 64, 100, 200, 32, 32, zeros)}))});
    // A file path rather than a folder: frame 0 takes that one picture.
    ASSERT_TRUE(a.vro.ModifyTextures({0}, u"a.img", 0, Utf8ToWide(c.picture.string()), c.options, {}))
        << a.vro.LastError();
    EXPECT_EQ(CheckSprite(a.path, "0", Sprite(2, {c.frame})), "");
  }
  // The cropped picture holds exactly the box.
  Archive a({Item("a.img", Sprite(2, {F16}))});
  ASSERT_TRUE(a.vro.ModifyTextures({0}, u"a.img", 7, Utf8ToWide(boxed.string()), 0x4, {}));
  std::string box;
  // Pillow's (x, y, 200, 255), read as B, G, R, A bytes, is 200, y, x, 255, row by row over the
  // box.
  for (int y = 5; y < 35; ++y)
    for (int x = 10; x < 50; ++x) box += Hex(std::string{char(200), char(y), char(x), char(255)});
  EXPECT_EQ(CheckSprite(a.path, "0", Sprite(2, {"{\"width\": 40, \"height\": 30, \"bgra\": \"" + box + "\"}"})), "");
}

TEST(ModifyTextures, OnePictureForEveryFrame) {
  Archive a({Item("a.img", Sprite(2, {F15, F16, F16}))});
  // A file path with two frames listed: both take grey8, each at its own key point and frame size,
  // and frame 1 is left alone.
  ASSERT_TRUE(a.vro.ModifyTextures({0, 2}, u"a.img", 7, Utf8ToWide(Inputs().Png("grey8").string()), 0, {}));
  EXPECT_EQ(CheckSprite(a.path, "0",
                        Sprite(2, {Replaced("grey8", 16, 1, 2, 3, 4), F16, Replaced("grey8", 16, -5, -6, 7, 8)})),
            "");
}

// The list names frame 3 twice: the frames are announced once each, in
// frame order, and counted against the list's length. A picture that cannot
// be read ends the edit with nothing written unless the answer tries again.
TEST(ModifyTextures, ReportsAndQuestions) {
  struct Case {
    const char* what;
    bool withFile3;           // the folder has 1.png and, when set, 3.png
    std::vector<int32_t> progress;  // answers to the reports, in turn (then 0)
    std::vector<int32_t> questions; // answers to the questions, in turn (then -1)
    bool result;
    std::vector<std::string> reports;  // "p<frame> done/total" or "q<frame> done/total", in order
    bool frame1Replaced, frame3Replaced;
  };
  // With the list {3, 1, 3}, frames 1 and 3 are reported as 1/3 and 2/3. A report answered 2 is
  // repeated, 1 keeps the frame, and -1 stops with nothing written. For the missing 3.png, only a
  // question answered 2 asks again; 0, 1 and 3 all fail. When frame 3 is kept by its report, its
  // picture is never asked about, even if it was prepared ahead and failed.
  const Case cases[] = {
      {"all", true, {}, {}, true, {"p1 1/3", "p3 2/3"}, true, true},
      {"1 keeps a frame", true, {1}, {}, true, {"p1 1/3", "p3 2/3"}, false, true},
      {"2 asks again", true, {2, 0}, {}, true, {"p1 1/3", "p1 1/3", "p3 2/3"}, true, true},
      {"-1 stops", true, {0, -1}, {}, false, {"p1 1/3", "p3 2/3"}, false, false},
      {"missing picture", false, {}, {0}, false, {"p1 1/3", "p3 2/3", "q3 2/3"}, false, false},
      {"missing picture, tried again", false, {}, {2, 0}, false, {"p1 1/3", "p3 2/3", "q3 2/3", "q3 2/3"}, false, false},
      {"missing picture, answered 1", false, {}, {1}, false, {"p1 1/3", "p3 2/3", "q3 2/3"}, false, false},
      {"missing picture, answered 3", false, {}, {3}, false, {"p1 1/3", "p3 2/3", "q3 2/3"}, false, false},
      {"missing picture, kept before it is read", false, {0, 1}, {}, true, {"p1 1/3", "p3 2/3"}, true, false},
  };
  // Pictures prepared ahead on other threads, and each on the calling thread.
  for (unsigned threads : {0u, 1u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      // 0 lets the import pick from the hardware, preparing ahead only where more than one thread
      // is reported; 1 prepares each picture on the calling thread.
      SetPictureImportThreads(threads);
      Archive a({Item("a.img", Sprite(2, {F15, F15, F15, F15}))});
      const fs::path folder = a.dir.path() / "frames";
      fs::create_directory(folder);
      fs::copy_file(Inputs().Png("grey8"), folder / "1.png");
      // Without 3.png, frame 3's picture is missing.
      if (c.withFile3) fs::copy_file(Inputs().Png("rgba8"), folder / "3.png");
      const auto before = a.Bytes();
      std::vector<std::string> reports;
      size_t p = 0, q = 0;
      // Reports of other operations are ignored, so only the replacement's reports and questions
      // are recorded.
      const bool done = a.vro.ModifyTextures({3, 1, 3}, u"a.img", 7, Utf8ToWide(folder.string()), 0, [&](VRO_CALLBACK_PARAM& r) {
        if (r.operation != kVroOpModifyTextures) return;
        const bool question = r.status == VRO_STATUS_QUESTION_1;
        reports.push_back((question ? "q" : "p") + std::to_string(r.index) + " " + std::to_string(r.done) + "/" +
                          std::to_string(r.total));
        EXPECT_EQ(r.target, Utf8ToWide((folder / (std::to_string(r.index) + ".png")).string()));
        if (question) {
          EXPECT_EQ(ReasonsInEnglish(r.reason), "it is missing");
          // Past the given answers, a question is answered -1, which stops the edit.
          r.answer = q < c.questions.size() ? c.questions[q++] : -1;
        } else {
          // Past the given answers, a report is answered 0, which goes on.
          r.answer = p < c.progress.size() ? c.progress[p++] : 0;
        }
      });
      EXPECT_EQ(done, c.result) << a.vro.LastError();
      EXPECT_EQ(reports, c.reports);
      // A failed edit must leave every byte of the archive as it was.
      if (!c.result) {
        EXPECT_EQ(a.Bytes(), before);
        continue;
      }
      // Frame 3, replaced by rgba8, keeps F15's key point and frame size, (1, 2, 3, 4).
      EXPECT_EQ(CheckSprite(a.path, "0",
                            Sprite(2, {F15, c.frame1Replaced ? Replaced("grey8", 16, 1, 2, 3, 4) : F15, F15,
                                       c.frame3Replaced ? Replaced("rgba8", 16, 1, 2, 3, 4) : F15})),
                "");
    }
  }
  // Back to the automatic count, since the setting outlives this test.
  SetPictureImportThreads(0);
}

TEST(ModifyTextures, RefusedPicturesAndFrames) {
  testing_support::TempDir dir;
  // Headers of pictures too wide, too tall or too large for a frame, and a damaged one.
  const auto header = [&](const std::string& name, uint32_t w, uint32_t h) {
    const fs::path path = dir.path() / (name + ".png");
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
      for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    testing_support::WriteFileBytes(path, png);
    return Utf8ToWide(path.string());
  };
  struct Case {
    std::u16string picture;
    std::string reason;
  };
  // 70000 and 65536 exceed a 16-bit frame side; 20000 x 20000 fits both sides but is refused by
  // the byte-count check; the 4 x 4 header passes and then fails to decode; none.png does not
  // exist, and its reason names the file.
  const Case cases[] = {
      {header("wide", 70000, 1), "larger than a frame"},
      {header("tall", 1, 65536), "larger than a frame"},
      {header("huge", 20000, 20000), "larger than a frame"},
      {header("cut", 4, 4), "cannot be read as a PNG picture"},
      {Utf8ToWide((dir.path() / "none.png").string()), "none.png: it is missing"},
  };
  Archive a({Item("a.img", Sprite(2, {F15, F15}))});
  const auto before = a.Bytes();
  // The same archive serves every case because each refusal writes nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_FALSE(a.vro.ModifyTextures({0}, u"a.img", 0, c.picture, 0, {}));
    EXPECT_NE(ReasonsInEnglish(a.vro.LastError()).find(c.reason), std::string::npos) << a.vro.LastError();
  }
  const std::u16string good = Utf8ToWide(Inputs().Png("grey8").string());
  // An empty frame list, frame 2 of a two-frame sprite and an entry that does not exist are all
  // refused.
  EXPECT_FALSE(a.vro.ModifyTextures({}, u"a.img", 0, good, 0, {}));
  EXPECT_FALSE(a.vro.ModifyTextures({2}, u"a.img", 0, good, 0, {}));
  EXPECT_FALSE(a.vro.ModifyTextures({0}, u"b.img", 0, good, 0, {}));
  EXPECT_EQ(a.Bytes(), before);
}

// Each picture takes its share of the memory for pictures, from its header,
// before it is decoded, and hands it back once compressed: pictures
// prepared ahead on other threads hold at most one share each. A share
// refused is asked about as a picture that cannot be taken in.
TEST(ModifyTextures, PicturesAreTakenInWithinTheMemoryForPictures) {
  for (unsigned threads : {0u, 1u}) {
    SCOPED_TRACE(threads);
    SetPictureImportThreads(threads);
    Archive a({Item("a.img", Sprite(2, {F15, F15, F15, F15, F15}))});
    const fs::path folder = FrameFolder(a.dir.path());
    formats_testing::CountingMemory memory;
    ASSERT_TRUE(a.vro.ModifyTextures({0, 1, 2, 3, 4}, u"a.img", 7, Utf8ToWide(folder.string()), 0, {}, &memory))
        << a.vro.LastError();
    // One share is asked for each of the five pictures.
    ASSERT_EQ(memory.asked.size(), 5u);
    const auto& grey = Inputs().Size("grey8");
    // 2.png is grey8; PreparingBytes asks for the decoded and converted copies, 4 bytes a pixel
    // each, plus room for the decoder.
    EXPECT_GE(memory.asked[2], uint64_t{grey.width} * grey.height * 4 * 2);
    // Every share has been handed back by the time the edit returns.
    EXPECT_EQ(memory.held, 0u);

    formats_testing::CountingMemory refusing;
    // Every share is refused, so frame 1's picture is never decoded and is asked about.
    refusing.refuse = true;
    std::vector<std::string> reasons;
    const auto before = a.Bytes();
    EXPECT_FALSE(a.vro.ModifyTextures({1}, u"a.img", 7, Utf8ToWide(folder.string()), 0,
                                      [&](VRO_CALLBACK_PARAM& r) {
                                        if (r.status != VRO_STATUS_QUESTION_1) return;
                                        reasons.push_back(ReasonsInEnglish(r.reason));
                                        // 2 retries and is refused again; -1 then stops, so the
                                        // same reason is seen twice and nothing is written.
                                        r.answer = reasons.size() == 1 ? 2 : -1;  // again, then stop
                                      },
                                      &refusing));
    // The memory's own reason, nested inside the picture's.
    const std::string refusal = std::string("it cannot be taken in: ") + formats_testing::CountingMemory::kRefusal;
    EXPECT_EQ(reasons, (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(a.Bytes(), before);
  }
  SetPictureImportThreads(0);
}

}  // namespace
