#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/reason/Reason.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/extract/WritePictureFile.h"
#include "formats/extract/testing/ExtractTestSupport.h"
#include "formats/options/ExtractOptions.h"
#include "formats/testing/CountingMemory.h"

namespace {

namespace fs = std::filesystem;
using extract_testing::Files;
using extract_testing::Fixtures;
using extract_testing::OpenArchive;
using extract_testing::Recorder;
using formats_testing::CountingMemory;
using gif_testing::ExpectDecodersSee;
using testing_support::RunPythonFile;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::TreeEntries;
using testing_support::WriteFileBytes;

const std::u16string kSprite = u"sprite/char/a.img";

// Pillow's B, G, R, A pixels of a PNG file, after pngcheck accepted it
// (tests/pictures/check_png.py).
std::vector<uint8_t> DecodePng(const fs::path& png) {
  std::string out;
  EXPECT_EQ(RunPythonFile("tests/pictures/check_png.py", {png.string()}, &out), 0) << png;
  return ReadFileBytes(png.string() + ".bgra");
}

std::vector<uint8_t> Expected(const std::string& name) { return ReadFileBytes(Fixtures::Get().extract / name); }

// RGBA as check_gif.py wants it from B, G, R, A pixels placed on a screen:
// alpha 0 where nothing or a transparent pixel is.
struct Screen {
  uint32_t width, height;
  std::vector<uint8_t> rgba;
  Screen(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t{w} * h * 4, 0) {}
  Screen& Place(const std::vector<uint8_t>& bgra, uint32_t w, uint32_t x, uint32_t y) {
    for (size_t i = 0; i < bgra.size() / 4; ++i) {
      uint8_t* p = &rgba[((y + i / w) * width + x + i % w) * 4];
      const uint8_t* s = &bgra[i * 4];
      p[0] = s[2], p[1] = s[1], p[2] = s[0], p[3] = s[3] ? 255 : 0;
    }
    return *this;
  }
};

TEST(ExtractPicture, PngFramesDecodeToTheFramesPictures) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir out;
  Recorder recorder;
  ASSERT_TRUE(archive->ExtractPicture(kSprite, {0, 1, 2, 3}, out.Wide("pics"), nullptr, kVroPicturePng,
                                      recorder.Callback()));
  EXPECT_EQ(Files(out.path()), (std::vector<std::string>{"pics/0.png", "pics/1.png", "pics/2.png", "pics/3.png"}));
  EXPECT_EQ(DecodePng(out.path() / "pics/0.png"), Expected("frame0.bgra"));
  EXPECT_EQ(DecodePng(out.path() / "pics/1.png"), Expected("frame1.bgra"));
  EXPECT_EQ(DecodePng(out.path() / "pics/2.png"), Expected("frame0.bgra"));  // a link to frame 0
  EXPECT_EQ(DecodePng(out.path() / "pics/3.png"), Expected("frame3_p1.bgra"));
  ASSERT_EQ(recorder.records.size(), 4u);
  const VRO_CALLBACK_PARAM& last = recorder.records.back();
  EXPECT_EQ(last.operation, u"ExtractPicture");
  EXPECT_EQ(last.subject, kSprite);
  EXPECT_EQ(last.index, 3);
  EXPECT_EQ(last.target, out.Wide("pics/3.png"));
  EXPECT_EQ(last.done, 4u);
  EXPECT_EQ(last.total, 4u);
}

TEST(ExtractPicture, EveryPaletteGetsItsOwnFile) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir out;
  VRO_EXOPT options;
  ParseExtractOptions(u"ALLPALETTES&IMGDIR&VRONAMEDIR", options);
  ASSERT_TRUE(archive->ExtractPicture(kSprite, {3}, out.Wide(""), &options, kVroPicturePng, {}));
  EXPECT_EQ(Files(out.path()), (std::vector<std::string>{"sprite/a.img/3_p1.png", "sprite/a.img/3_p2.png"}));
  EXPECT_EQ(DecodePng(out.path() / "sprite/a.img/3_p1.png"), Expected("frame3_p1.bgra"));
  EXPECT_EQ(DecodePng(out.path() / "sprite/a.img/3_p2.png"), Expected("frame3_p2.bgra"));
}

TEST(ExtractPicture, NamingRules) {
  VroSubFile entry;
  entry.fullPath = u"sprite/char/a.img";
  entry.indexOffset = 0x40;  // an entry of an archive's index, not a lone sprite file
  entry.palettes = {{0xFF000000}, {0xFFFFFFFF}};
  struct Case {
    std::u16string options;
    uint32_t palette;
    std::u16string path;
  };
  const std::vector<Case> cases = {
      {u"", 0, u"/out/3.png"},
      {u"VRONAMEDIR&IMGDIR", 0, u"/out/sprite/a.img/3.png"},
      {u"EXTRACTPATH&IMGDIR", 0, u"/out/sprite/char/a.img/3.png"},
      {u"FILENAMEWITHFULLPATH", 0, u"/out/sprite.char.a.img.3.png"},
      {u"ALLPALETTES", 1, u"/out/3_p1.png"},
      {u"ALLPALETTES", 2, u"/out/3_p2.png"},
      {u"DIRECTFILEPATH&VRONAMEDIR&ALLPALETTES", 2, u"/out/2.png"},
      {u"DIRECTFILEPATH", 0, u"/out/.png"},
  };
  for (const Case& c : cases) {
    VRO_EXOPT options;
    ParseExtractOptions(c.options, options);
    const auto target =
        PictureOutputPath(u"/out", u"/game/sprite.vro", entry, u"3", options, c.palette, u".png", nullptr);
    ASSERT_TRUE(target) << WideToUtf8(c.options);
    EXPECT_EQ(target->folder, u"/out");
    EXPECT_EQ(target->Path(), c.path) << WideToUtf8(c.options);
  }
}

// An entry name that could leave the folder is refused under every option
// that puts it into the path, whatever comes before it there.
TEST(ExtractPicture, HostileEntryNamesAreRefusedWhereverTheyStand) {
  VroSubFile entry;
  entry.indexOffset = 0x40;
  for (const char16_t* hostile : {u"../a.img", u"/abs/a.img", u"x\\..\\..\\a.img", u"C:/a.img", u"\\\\host\\a.img"}) {
    entry.fullPath = hostile;
    for (const char16_t* flags : {u"EXTRACTPATH", u"VRONAMEDIR&EXTRACTPATH", u"VRONAMEDIR&EXTRACTPATH&IMGDIR"}) {
      VRO_EXOPT options;
      ParseExtractOptions(flags, options);
      std::string why;
      EXPECT_FALSE(PictureOutputPath(u"/out", u"/game/sprite.vro", entry, u"3", options, 0, u".png", &why))
          << WideToUtf8(hostile) << " " << WideToUtf8(flags);
      EXPECT_FALSE(why.empty());
      EXPECT_FALSE(SubFileOutputPath(u"/out", u"/game/sprite.vro", entry, &options, &why))
          << WideToUtf8(hostile) << " " << WideToUtf8(flags);
    }
  }
}

TEST(ExtractPicture, StopsAtAFramePastTheEnd) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir out;
  EXPECT_FALSE(archive->ExtractPicture(kSprite, {0, 7, 1}, out.Wide(""), nullptr, kVroPicturePng, {}));
  EXPECT_EQ(Files(out.path()), std::vector<std::string>{"0.png"});
  EXPECT_FALSE(archive->ExtractPicture(kSprite, {0}, out.Wide(""), nullptr, 2, {}));  // no such format
  EXPECT_FALSE(archive->ExtractPicture(kSprite, {0}, u"", nullptr, kVroPicturePng, {}));
  EXPECT_FALSE(archive->ExtractPicture(u"raw/one.bin", {0}, out.Wide(""), nullptr, kVroPicturePng, {}));
  EXPECT_TRUE(archive->ExtractPicture(kSprite, {}, out.Wide(""), nullptr, kVroPicturePng, {}));
}

// A callback that keeps every record and answers the questions in turn
// from a list (-1 once it is used up).
struct Answering {
  extract_testing::Recorder recorder;
  std::deque<int32_t> answers;
  VroCallback Callback() {
    return [this](VRO_CALLBACK_PARAM& p) {
      recorder.Callback()(p);
      if (!IsVroQuestion(p.status)) return;
      p.answer = answers.empty() ? -1 : answers.front();
      if (!answers.empty()) answers.pop_front();
    };
  }
  std::vector<uint32_t> Statuses() const {
    std::vector<uint32_t> out;
    for (const auto& p : recorder.records) out.push_back(p.status);
    return out;
  }
};

TEST(ExtractPicture, AFrameThatCannotBeDrawnIsAskedAboutWithItsReason) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir out;
  WriteFileBytes(out.path() / "4.png", {'o', 'l', 'd'});
  EXPECT_FALSE(archive->ExtractPicture(kSprite, {4}, out.Wide(""), nullptr, kVroPicturePng, {}));
  // Frames in reasons are counted from 1, as the user counts them.
  EXPECT_EQ(ReasonsInEnglish(archive->LastError()).rfind("frame 5 cannot be drawn: ", 0), 0u) << archive->LastError();

  // Frame 4 (its data runs past the entry): draw again, then skip it; frame
  // 1 follows.
  Answering skip;
  skip.answers = {kVroAnswerRetry, 1};
  ASSERT_TRUE(archive->ExtractPicture(kSprite, {4, 1}, out.Wide(""), nullptr, kVroPicturePng, skip.Callback()));
  EXPECT_EQ(skip.Statuses(), (std::vector<uint32_t>{0, VRO_STATUS_QUESTION_2, VRO_STATUS_QUESTION_2, 0}));
  const VRO_CALLBACK_PARAM& asked = skip.recorder.records[1];
  EXPECT_EQ(asked.index, 4);
  EXPECT_EQ(asked.target, out.Wide("4.png"));
  EXPECT_EQ(asked.done, 1u);
  EXPECT_EQ(asked.total, 2u);
  EXPECT_FALSE(asked.reason.empty());
  EXPECT_EQ(Files(out.path()), (std::vector<std::string>{"1.png", "4.png"}));
  EXPECT_EQ(ReadFileBytes(out.path() / "4.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));

  // Any other answer stops, with the reason.
  for (int32_t answer : {0, 3, -1}) {
    Answering stop;
    stop.answers = {answer};
    EXPECT_FALSE(archive->ExtractPicture(kSprite, {4, 1}, out.Wide("stop"), nullptr, kVroPicturePng, stop.Callback()));
    EXPECT_EQ(stop.Statuses(), (std::vector<uint32_t>{0, VRO_STATUS_QUESTION_2})) << answer;
    EXPECT_EQ(ReasonsInEnglish(archive->LastError()),
              "frame 5 cannot be drawn: " + ReasonsInEnglish(stop.recorder.records[1].reason));
  }
  EXPECT_FALSE(fs::exists(out.path() / "stop"));
}

TEST(ExtractPicture, APictureThatCannotBeWrittenIsAskedAboutWithItsReason) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir out;
  fs::create_directories(out.path() / "0.png/inside");  // a folder where the picture goes
  // Answers 1, then 2, then 3: announce and write again, write again, stop.
  Answering answering;
  answering.answers = {1, kVroAnswerRetry, 3};
  EXPECT_FALSE(archive->ExtractPicture(kSprite, {0}, out.Wide(""), nullptr, kVroPicturePng, answering.Callback()));
  EXPECT_EQ(answering.Statuses(), (std::vector<uint32_t>{0, VRO_STATUS_QUESTION_1, 0, VRO_STATUS_QUESTION_1,
                                                         VRO_STATUS_QUESTION_1}));
  const VRO_CALLBACK_PARAM& asked = answering.recorder.records[1];
  EXPECT_EQ(asked.index, 0);
  EXPECT_EQ(asked.target, out.Wide("0.png"));
  EXPECT_FALSE(asked.reason.empty());
  EXPECT_EQ(archive->LastError(), asked.reason);
  EXPECT_TRUE(fs::is_directory(out.path() / "0.png/inside"));
}

// Each picture takes its share of the memory for pictures before its frame
// is drawn and hands it back once written; a share refused is a frame that
// cannot be drawn.
TEST(ExtractPicture, EveryFrameIsDrawnWithinTheMemoryForPictures) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir out;
  for (const uint32_t format : {kVroPicturePng, kVroPictureGif}) {
    CountingMemory memory;
    ASSERT_TRUE(archive->ExtractPicture(kSprite, {0, 1}, out.Wide("fits"), nullptr, format, {}, &memory));
    ASSERT_EQ(memory.asked.size(), 2u);
    EXPECT_GE(memory.asked[0], 6u * 4 * 4);  // the picture at least
    EXPECT_GE(memory.asked[1], 5u * 3 * 4);
    EXPECT_EQ(memory.peak, memory.LargestAsked());  // one frame at a time
    EXPECT_EQ(memory.held, 0u);
  }
  EXPECT_EQ(Files(out.path()), (std::vector<std::string>{"fits/0.gif", "fits/0.png", "fits/1.gif", "fits/1.png"}));

  CountingMemory refusing;
  refusing.refuse = true;
  EXPECT_FALSE(archive->ExtractPicture(kSprite, {0}, out.Wide("refused"), nullptr, kVroPicturePng, {}, &refusing));
  EXPECT_EQ(ReasonsInEnglish(archive->LastError()),
            std::string("frame 1 cannot be drawn: ") + CountingMemory::kRefusal);
  Answering skip;
  skip.answers = {1, 1};
  ASSERT_TRUE(
      archive->ExtractPicture(kSprite, {0, 1}, out.Wide("refused"), nullptr, kVroPicturePng, skip.Callback(), &refusing));
  ASSERT_EQ(skip.recorder.Questions(), 2u);
  EXPECT_EQ(skip.recorder.records[1].reason, CountingMemory::kRefusal);
  EXPECT_FALSE(fs::exists(out.path() / "refused"));
}

TEST(ExtractPicture, SingleFrameGifs) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir out;
  VRO_EXOPT transparent;
  transparent.flags = EXOPT_TRANSPARENTBG | EXOPT_DIRECTFILEPATH;
  ASSERT_TRUE(archive->ExtractPicture(kSprite, {1}, out.Wide("clear"), &transparent, kVroPictureGif, {}));
  ASSERT_TRUE(archive->ExtractPicture(kSprite, {1}, out.Wide("opaque"), nullptr, kVroPictureGif, {}));
  const std::vector<uint8_t> frame = Expected("frame1.bgra");
  ExpectDecodersSee(ReadFileBytes(out.path() / "clear/.gif"), 5, 3, {Screen(5, 3).Place(frame, 5, 0, 0).rgba}, {10},
                    false);
  // Without a transparent background the clear pixel shows magenta.
  std::vector<uint8_t> magenta = frame;
  for (size_t i = 0; i < magenta.size(); i += 4) {
    if (magenta[i + 3] == 0) magenta[i] = 0xFF, magenta[i + 1] = 0, magenta[i + 2] = 0xFF, magenta[i + 3] = 0xFF;
  }
  ExpectDecodersSee(ReadFileBytes(out.path() / "opaque/1.gif"), 5, 3, {Screen(5, 3).Place(magenta, 5, 0, 0).rgba},
                    {10}, false);
}

TEST(ExtractGIF, FramesArePlacedByTheirKeyPoints) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir out;
  VRO_EXOPT options;
  options.flags = EXOPT_WITHCOORDS;  // ignored for GIFs
  // Key points (10, 20), (4, 30) and (10, 20) through the link: the frames
  // go to (6, 0), (0, 10) and (6, 0) of a 12 x 13 screen. A negative delay
  // is the longest one.
  ASSERT_TRUE(archive->ExtractGIF(kSprite, {0, 1, 2}, out.Wide("anim"), &options, -1, 0x00FF00FF));
  EXPECT_EQ(Files(out.path()), std::vector<std::string>{"anim/0.gif"});
  const std::vector<uint8_t> f0 = Expected("frame0.bgra"), f1 = Expected("frame1.bgra");
  ExpectDecodersSee(ReadFileBytes(out.path() / "anim/0.gif"), 12, 13,
                    {Screen(12, 13).Place(f0, 6, 6, 0).rgba, Screen(12, 13).Place(f1, 5, 0, 10).rgba,
                     Screen(12, 13).Place(f0, 6, 6, 0).rgba},
                    {3276, 3276, 3276}, true);

  // Without a callback an unreadable frame or a frame past the end writes
  // nothing.
  EXPECT_FALSE(archive->ExtractGIF(kSprite, {0, 4}, out.Wide("bad"), nullptr, 100, 0));
  EXPECT_FALSE(archive->ExtractGIF(kSprite, {0, 5}, out.Wide("bad"), nullptr, 100, 0));
  EXPECT_FALSE(archive->ExtractGIF(kSprite, {}, out.Wide("bad"), nullptr, 100, 0));
  EXPECT_EQ(Files(out.path()), std::vector<std::string>{"anim/0.gif"});
}

// A frame that cannot be drawn is asked about: left out of the GIF, drawn
// again, or the end of the GIF, which is then not written at all.
TEST(ExtractGIF, AFrameThatCannotBeDrawnIsLeftOutOrStopsTheGif) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir out;
  Answering leaveOut;
  leaveOut.answers = {kVroAnswerRetry, 1};
  ASSERT_TRUE(archive->ExtractGIF(kSprite, {0, 4, 1}, out.Wide("anim"), nullptr, 100, 0x00FF00FF,
                                  leaveOut.Callback()));
  EXPECT_EQ(leaveOut.Statuses(),
            (std::vector<uint32_t>{0, 0, VRO_STATUS_QUESTION_2, VRO_STATUS_QUESTION_2, 0}));
  const VRO_CALLBACK_PARAM& asked = leaveOut.recorder.records[2];
  EXPECT_EQ(asked.operation, u"ExtractGIF");
  EXPECT_EQ(asked.subject, kSprite);
  EXPECT_EQ(asked.index, 4);
  EXPECT_EQ(asked.target, out.Wide("anim/0.gif"));
  EXPECT_EQ(asked.done, 2u);
  EXPECT_EQ(asked.total, 3u);
  EXPECT_FALSE(asked.reason.empty());
  // The screen holds frame 4's place too (2 x 2 at (0, 0)): 16 x 33.
  const std::vector<uint8_t> f0 = Expected("frame0.bgra"), f1 = Expected("frame1.bgra");
  ExpectDecodersSee(ReadFileBytes(out.path() / "anim/0.gif"), 16, 33,
                    {Screen(16, 33).Place(f0, 6, 10, 20).rgba, Screen(16, 33).Place(f1, 5, 4, 30).rgba}, {10, 10},
                    true);

  // A stop, at the question or at a report, writes no GIF; so does a GIF of
  // no frame at all.
  Answering stop;
  EXPECT_FALSE(archive->ExtractGIF(kSprite, {0, 4, 1}, out.Wide("stop"), nullptr, 100, 0, stop.Callback()));
  EXPECT_EQ(stop.Statuses(), (std::vector<uint32_t>{0, 0, VRO_STATUS_QUESTION_2}));
  EXPECT_EQ(ReasonsInEnglish(archive->LastError()),
            "frame 5 cannot be drawn: " + ReasonsInEnglish(stop.recorder.records[2].reason));
  Recorder cancel;
  cancel.progressAnswers = {0, kVroAnswerStop};
  EXPECT_FALSE(archive->ExtractGIF(kSprite, {0, 1}, out.Wide("stop"), nullptr, 100, 0, cancel.Callback()));
  EXPECT_EQ(ReasonsInEnglish(archive->LastError()), "stopped");
  Answering none;
  none.answers = {1};
  EXPECT_FALSE(archive->ExtractGIF(kSprite, {4}, out.Wide("stop"), nullptr, 100, 0, none.Callback()));
  EXPECT_EQ(Files(out.path()), std::vector<std::string>{"anim/0.gif"});
}

// The GIF is written as its frames are drawn: one frame's share of the
// memory for pictures at a time, whatever the number of frames; a frame
// shown again right after itself (a link to it) is not drawn again.
TEST(ExtractGIF, HoldsOneFrameAtATime) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir out;
  CountingMemory memory;
  ASSERT_TRUE(archive->ExtractGIF(kSprite, {0, 2, 1, 0, 1, 0}, out.Wide("anim"), nullptr, 100, 0x00FF00FF, {},
                                  &memory));
  EXPECT_EQ(memory.asked.size(), 5u);
  EXPECT_LT(memory.peak, memory.LargestAsked() + 4096) << "frames are let go as the GIF goes on";
  EXPECT_EQ(memory.held, 0u);
  const std::vector<uint8_t> f0 = Expected("frame0.bgra"), f1 = Expected("frame1.bgra");
  const auto first = Screen(12, 13).Place(f0, 6, 6, 0).rgba, second = Screen(12, 13).Place(f1, 5, 0, 10).rgba;
  ExpectDecodersSee(ReadFileBytes(out.path() / "anim/0.gif"), 12, 13, {first, second, first, second, first},
                    {20, 10, 10, 10, 10}, true);

  CountingMemory refusing;
  refusing.refuse = true;
  Answering skip;
  skip.answers = {1, 1};
  EXPECT_FALSE(archive->ExtractGIF(kSprite, {0, 1}, out.Wide("refused"), nullptr, 100, 0, skip.Callback(),
                                   &refusing));
  ASSERT_EQ(skip.recorder.Questions(), 2u);
  EXPECT_EQ(skip.recorder.records[1].reason, CountingMemory::kRefusal);
  EXPECT_EQ(Files(out.path()), std::vector<std::string>{"anim/0.gif"});
}

// A call counts the files it put in place, whatever its result, and takes
// back the folders it made on the way (the output folder's own included)
// that it left empty; a folder that was there before, one that another
// program put a file into meanwhile, and the folders above them stay.
TEST(ExtractGIF, CountsWhatItWroteAndTakesBackTheFoldersItLeftEmpty) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  VRO_EXOPT options;
  ParseExtractOptions(u"VRONAMEDIR&IMGDIR", options);  // new/deep/sprite/a.img/...
  using Run = std::function<bool(Vro&, const std::u16string& folder, const VRO_EXOPT& options, VroCallback callback,
                                 uint32_t* written)>;
  const Run gif = [](Vro& vro, const std::u16string& folder, const VRO_EXOPT& o, VroCallback callback,
                     uint32_t* written) {
    return vro.ExtractGIF(kSprite, {0, 1}, folder, &o, 100, 0, std::move(callback), nullptr, written);
  };
  const Run undrawableGif = [](Vro& vro, const std::u16string& folder, const VRO_EXOPT& o, VroCallback callback,
                               uint32_t* written) {
    return vro.ExtractGIF(kSprite, {4}, folder, &o, 100, 0, std::move(callback), nullptr, written);
  };
  const auto pictures = [](std::vector<uint32_t> frames) -> Run {
    return [frames](Vro& vro, const std::u16string& folder, const VRO_EXOPT& o, VroCallback callback,
                    uint32_t* written) {
      return vro.ExtractPicture(kSprite, frames, folder, &o, kVroPicturePng, std::move(callback), nullptr, written);
    };
  };
  struct Case {
    const char* what;
    Run run;
    std::deque<int32_t> progress;  // answers to the progress reports
    int32_t question;              // the answer to every question
    const char* before;            // a folder there before the call, or none
    bool theirs;                   // another program's file goes into new/deep at the first report
    bool ok;
    uint32_t written;
    std::vector<std::string> left;  // under the root
  };
  const std::string made = "new/deep/sprite/a.img/";
  const Case cases[] = {
      {"a GIF stopped halfway", gif, {0, -1}, -1, nullptr, false, false, 0, {}},
      {"a GIF of no frame that can be drawn", undrawableGif, {}, 1, nullptr, false, false, 0, {}},
      {"a GIF stopped in folders partly there", gif, {0, -1}, -1, "new/deep/sprite", false, false, 0,
       {"new/", "new/deep/", "new/deep/sprite/"}},
      {"a GIF stopped after another program wrote beside it", gif, {0, -1}, -1, nullptr, true, false, 0,
       {"new/", "new/deep/", "new/deep/theirs.txt"}},
      {"pictures stopped at a frame that cannot be drawn", pictures({0, 4}), {}, -1, nullptr, false, false, 1,
       {"new/", "new/deep/", "new/deep/sprite/", made, made + "0.png"}},
      {"pictures, the frame that cannot be drawn skipped", pictures({4, 1}), {}, 1, nullptr, false, true, 1,
       {"new/", "new/deep/", "new/deep/sprite/", made, made + "1.png"}},
      {"pictures, every frame skipped", pictures({4}), {}, 1, nullptr, false, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    if (c.before) fs::create_directories(root.path() / c.before);
    Recorder recorder;
    recorder.progressAnswers = c.progress;
    recorder.questionAnswer = c.question;
    const VroCallback callback = [&](VRO_CALLBACK_PARAM& p) {
      if (c.theirs && recorder.records.empty()) WriteFileBytes(root.path() / "new/deep/theirs.txt", {'t'});
      recorder.Callback()(p);
    };
    uint32_t written = 99;
    EXPECT_EQ(c.run(*archive, root.Wide("new/deep"), options, callback, &written), c.ok);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(TreeEntries(root.path()), c.left);
  }
}

// Folders named after the entry are created beneath the output folder
// without following a link already there.
TEST(ExtractPicture, LinksInTheOutputFolderAreNeverFollowed) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  TempDir root;
  fs::create_directories(root.path() / "out");
  fs::create_directories(root.path() / "elsewhere/char");
  fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "out/sprite");
  VRO_EXOPT options;
  ParseExtractOptions(u"EXTRACTPATH", options);
  const std::u16string out = Utf8ToWide((root.path() / "out").string());
  EXPECT_FALSE(archive->ExtractPicture(kSprite, {0}, out, &options, kVroPicturePng, {}));
  EXPECT_NE(archive->LastError().find("symbolic link"), std::string::npos) << archive->LastError();
  EXPECT_FALSE(archive->ExtractGIF(kSprite, {0}, out, &options, 100, 0));
  EXPECT_TRUE(Files(root.path() / "elsewhere").empty());
}

}  // namespace
