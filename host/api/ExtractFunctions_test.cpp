/*
 * Tests zanka_ExtractPicture, zanka_ExtractGIF, zanka_ExtractSubFiles and zanka_PlaySound through
 * a page call harness on an archive that a Python fixture script builds. The fixture opens the
 * archive with zanka_ParseFile before each test. Each test checks the return value, the files
 * under the output folder, and the reports and taskbar posts seen by the fake page. Without a page
 * callback, a call returns its exit code as an integer. With a callback, the call returns true at
 * once, and WaitForFinal collects the worker's reports up to the final one.
 */
#include "host/api/ExtractFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/reason/Reason.h"
#include "common/text/Utf.h"
#include "host/api/PageCallHarness.h"

namespace {

namespace fs = std::filesystem;
using page_calls::Function;
using page_calls::Int;
using page_calls::MinusZero;
using page_calls::Null;
using page_calls::Harness;
using page_calls::Text;
using testing_support::ReadFileBytes;

// The archive of tests/api/api_fixtures.py, copied for each test, opened.
class ExtractFunctions : public testing::Test {
 protected:
  // The fixture script must write in/game.vro and ParseFile must answer 1; an ASSERT failing here
  // stops the test before its body runs.
  void SetUp() override {
    ASSERT_EQ(testing_support::RunPythonFile("tests/api/api_fixtures.py", {dir.Narrow("in")}), 0);
    ASSERT_EQ(h.Value(u"zanka_ParseFile", {Text(archive)}), Int(1));
  }
  // Every file under the output folder, relative, sorted.
  std::vector<std::string> Written() const {
    std::vector<std::string> files;
    // A missing output folder reads as no files, so tests that expect nothing written pass when
    // the folder was never made.
    if (!fs::exists(out)) return files;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), out).generic_string());
    }
    // Sorting makes the comparisons independent of directory iteration order; the expected lists
    // are sorted the same way.
    std::sort(files.begin(), files.end());
    return files;
  }
  ScriptValue Extract(std::u16string_view function, std::vector<ScriptValue> args) { return h.Value(function, args); }

  // Members are initialised in declaration order, so dir exists before archive, out and outText
  // are built from it.
  testing_support::TempDir dir;
  const std::u16string archive = dir.Wide("in/game.vro");
  const fs::path out = dir.path() / "out";
  const std::u16string outText = Utf8ToWide(out.string());
  Harness h;
};

// Sorted as strings, so for count 12 the order is 0, 1, 10, 11, 2 and onward, which matches the
// order Written produces.
std::vector<std::string> Numbered(const std::string& folder, int count, const std::string& extension) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(folder + std::to_string(i) + extension);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ExtractFunctions, PicturesOfEveryFrameAsPngOrGif) {
  // An empty frame list means every frame. With these four arguments the pictures land under
  // game/twelve.img/, one per frame index.
  EXPECT_EQ(Extract(u"zanka_ExtractPicture", {Text(archive), Text(u"sprite/twelve.img"), Text(u""), Text(outText)}),
            Int(0));
  EXPECT_EQ(Written(), Numbered("game/twelve.img/", 12, ".png"));
  const std::vector<uint8_t> png = ReadFileBytes(out / "game/twelve.img/5.png");
  ASSERT_GE(png.size(), 8u);
  // Bytes 1 to 3 of a PNG signature spell "PNG"; byte 0 is not text.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");

  // The first call's output is cleared, so Written sees only what the second call writes.
  fs::remove_all(out);
  // Frames "3,0" in GIF format with these six arguments give 0.gif and 3.gif directly in the
  // output folder.
  EXPECT_EQ(Extract(u"zanka_ExtractPicture",
                    {Text(archive), Text(u"sprite/twelve.img"), Text(u"3,0"), Text(outText), Text(u"gif"), Text(u"")}),
            Int(0));
  EXPECT_EQ(Written(), (std::vector<std::string>{"0.gif", "3.gif"}));
  const std::vector<uint8_t> gif = ReadFileBytes(out / "3.gif");
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 3), "GIF");
}

TEST_F(ExtractFunctions, PictureExitCodes) {
  const std::u16string twelve = u"sprite/twelve.img";
  // Exit code 1 means the archive is not open, 2 a missing or non-sprite entry, 3 a sprite with no
  // frames, and 4 a frame past the last or an empty folder. For example, "12" is one past frames 0
  // to 11. Arguments of the wrong type give false.
  const struct {
    std::vector<ScriptValue> args;
    ScriptValue expected;
  } cases[] = {
      {{Text(u"/not/open.vro"), Text(twelve), Text(u""), Text(outText)}, Int(1)},
      {{Text(archive), Text(u"text.txt"), Text(u""), Text(outText)}, Int(2)},
      {{Text(archive), Text(u"missing.img"), Text(u""), Text(outText)}, Int(2)},
      {{Text(archive), Text(u"sprite/none.img"), Text(u""), Text(outText)}, Int(3)},
      {{Text(archive), Text(twelve), Text(u"12"), Text(outText)}, Int(4)},
      {{Text(archive), Text(twelve), Text(u"-1"), Text(outText)}, Int(4)},
      {{Text(archive), Text(twelve), Text(u"4294967296"), Text(outText)}, Int(4)},  // no frame, not frame 0
      {{Text(archive), Text(twelve), Text(u""), Text(u"")}, Int(4)},
      // A callback of no usable kind: the call waits for its worker.
      {{Text(archive), Text(twelve), Text(u"12"), Text(outText), Text(u""), Text(u""), Int(7)}, Int(4)},
      {{Int(1), Text(twelve), Text(u""), Text(outText)}, ScriptValue::Bool(false)},
      {{Text(archive), Null(), Text(u""), Text(outText)}, ScriptValue::Bool(false)},
      {{Text(archive), Text(twelve), Text(u""), MinusZero()}, ScriptValue::Bool(false)},
  };
  for (const auto& c : cases) {
    // The first argument, as JSON, tells which case failed.
    EXPECT_EQ(Extract(u"zanka_ExtractPicture", c.args), c.expected) << ScriptValueToJson(c.args[0]);
  }
  // No failing case, including the one with the integer callback, leaves a file behind.
  EXPECT_TRUE(Written().empty());
  // With only three arguments the call is not handled at all.
  EXPECT_FALSE(h.Call(u"zanka_ExtractPicture", {Text(archive), Text(twelve), Text(u"")}).handled);
}

TEST_F(ExtractFunctions, ReportsToThePageCallback) {
  // Every page call is answered with the integer 0.
  h.page().SetResponder([](const FakePagePort::Call&) { return PageAnswer{PageAnswer::Integer, 0}; });
  // The kept function 9 stays held until the worker ends.
  const ScriptCallResult result = h.Call(
      u"zanka_ExtractPicture", {Text(archive), Text(u"sprite/twelve.img"), Text(u"0,1"), Text(outText), Text(u"png"),
                                Text(u""), Function(9)});
  EXPECT_TRUE(result.handled);
  EXPECT_EQ(result.value, ScriptValue::Bool(true));
  EXPECT_EQ(result.keptFunctions, std::vector<uint64_t>{9});
  const std::vector<page_calls::Report> reports = page_calls::WaitForFinal(h.page());
  // Two frames give one report each plus the final one.
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].operation, u"ExtractPicture");
  EXPECT_EQ(reports[0].status, 0);
  EXPECT_EQ(reports[0].index, 0);
  EXPECT_EQ(reports[1].index, 1);
  EXPECT_EQ(reports[1].done, 2);
  // The final status is 0x20000000 with the exit code in its low bits; the next test expects
  // 0x20000004 for code 4.
  EXPECT_EQ(reports[2].status, 0x20000000);
  EXPECT_EQ(reports[2].subject, u"sprite/twelve.img");
  EXPECT_EQ(reports[2].target, outText);
  EXPECT_EQ(reports[2].index, -1);
  EXPECT_EQ(reports[2].extras, std::vector<ScriptValue>{ScriptValue::UInt32(2)});  // the pictures written
  // Busy from before the first picture, position 50 after the first, cleared at the end.
  const auto taskbar = h.page().TaskbarPosts();
  // Position 50 follows the first of two frames: 1 of 2 done is 50 percent.
  ASSERT_GE(taskbar.size(), 4u);
  EXPECT_EQ(taskbar.front(), std::make_pair(true, 2));
  EXPECT_NE(std::find(taskbar.begin(), taskbar.end(), std::make_pair(false, 50)), taskbar.end());
  EXPECT_EQ(taskbar.back(), std::make_pair(true, 0));
  // The function is released only after the worker finishes, so the check waits for every worker
  // first.
  h.core().workers().WaitAll();
  EXPECT_EQ(h.page().ReleasedFunctions(), std::vector<uint64_t>{9});
}

// A worker that fails says why in its final report; one that succeeds
// says nothing more. Frames are named as the user counts them, from 1.
// After the reason comes the number of files written, failure or not.
TEST_F(ExtractFunctions, TheFinalReportSaysWhyTheWorkFailed) {
  struct Case {
    const char* what;
    std::u16string key, frames;
    int32_t status;
    std::u16string reason;
    uint32_t written;
  };
  // For "0,99", frame 0 is written and frame 99 fails; the reason counts from 1, so it names frame
  // 100, with 1 file written. The archive that is not open fails with code 1 and 0 written.
  const Case cases[] = {
      {"a frame past the last", archive, u"0,99", 0x20000004, u"frame 100 is past the last frame", 1},
      {"an archive not open", u"/nowhere/else.vro", u"0", 0x20000001,
       u"the archive is not open, or another task kept it busy", 0},
      {"done", archive, u"0", 0x20000000, u"", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh harness per case keeps one case's reports out of the next, which is why the archive
    // is opened again below.
    Harness run;
    run.page().SetResponder([](const FakePagePort::Call&) { return PageAnswer{PageAnswer::NotInteger, 0}; });
    ASSERT_EQ(run.Call(u"zanka_ParseFile", {Text(archive)}).value, ScriptValue::Int32(1));
    EXPECT_EQ(run.Call(u"zanka_ExtractPicture", {Text(c.key), Text(u"sprite/twelve.img"), Text(c.frames),
                                                 Text(outText), Text(u""), Text(u""), Function(5)})
                  .value,
              ScriptValue::Bool(true));
    const std::vector<page_calls::Report> reports = page_calls::WaitForFinal(run.page());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().status, c.status);
    EXPECT_EQ(ReasonsInEnglish(reports.back().reason), c.reason);
    EXPECT_EQ(reports.back().extras, std::vector<ScriptValue>{ScriptValue::UInt32(c.written)});
  }
}

TEST_F(ExtractFunctions, AnimatedGifWithItsDefaults) {
  h.page().SetResponder([](const FakePagePort::Call&) { return PageAnswer{PageAnswer::NotInteger, 0}; });
  // MinusZero for the delay and Null for the background take the defaults, checked below as 100 ms
  // and opaque white. The callback is given as a function name in text.
  EXPECT_EQ(Extract(u"zanka_ExtractGIF",
                    {Text(archive), Text(u"sprite/twelve.img"), Text(u""), Text(outText), Text(u""), MinusZero(),
                     Null(), Text(u"page_function")}),
            ScriptValue::Bool(true));
  // One report before the work, one for each frame, the final one.
  const std::vector<page_calls::Report> reports = page_calls::WaitForFinal(h.page());
  // One announcement, one report per each of the 12 frames, and the final report make 14.
  ASSERT_EQ(reports.size(), 14u);
  EXPECT_EQ(reports[0].operation, u"ExtractGIF");
  EXPECT_EQ(reports[0].status, 0);
  // The announcement names no frame, so its index is -1, with done and total both 1.
  EXPECT_EQ(reports[0].index, -1);
  EXPECT_EQ(reports[0].done, 1);
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(reports[i].operation, u"ExtractGIF");
    EXPECT_EQ(reports[i].status, 0);
    EXPECT_EQ(reports[i].index, i - 1);
    EXPECT_EQ(reports[i].done, i);
    EXPECT_EQ(reports[i].total, 12);
  }
  EXPECT_EQ(reports[13].status, 0x20000000);
  // The first page call goes to the function named by the text argument.
  EXPECT_EQ(std::get<std::u16string>(h.page().Calls()[0].target), u"page_function");
  EXPECT_EQ(h.page().TaskbarPosts().front(), std::make_pair(true, 2));

  // Frame i sits at x = i: the canvas is 13 wide, and frame 0 leaves
  // columns 2 to 12 to the background.
  std::string seen;
  // Pillow reads the GIF back and prints its size, frame count, delay, the background pixel of
  // frame 0 and a drawn pixel.
  ASSERT_EQ(testing_support::RunPython(
                "import sys\n"
                "from PIL import Image\n"
                "im = Image.open(sys.argv[1])\n"
                "frames = [im.seek(i) or im.convert('RGBA').getpixel((12, 1)) for i in range(im.n_frames)]\n"
                "im.seek(0)\n"
                "print(im.size, im.n_frames, im.info['duration'], frames[0], im.convert('RGBA').getpixel((0, 0)))\n",
                {(out / "0.gif").string()}, &seen),
            0);
  // Frame 11 at x = 11 needs a canvas 13 wide. Column 12 of frame 0 is left to the default
  // background, white and opaque.
  EXPECT_EQ(seen, "(13, 2) 12 100 (255, 255, 255, 255) (0, 255, 0, 255)\n");

  fs::remove_all(out);
  // A delay of "250" and background 0x00FFFFFF, whose alpha byte is 0, on two frames; no callback,
  // so the exit code comes back.
  EXPECT_EQ(Extract(u"zanka_ExtractGIF", {Text(archive), Text(u"sprite/twelve.img"), Text(u"0,11"), Text(outText),
                                          Text(u""), Text(u"250"), Int(0x00FFFFFF)}),
            Int(0));
  ASSERT_EQ(testing_support::RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                       "print(im.n_frames, im.info['duration'], im.convert('RGBA').getpixel((12, 0))[3])\n",
                                       {(out / "0.gif").string()}, &seen),
            0);
  // Alpha 0 at column 12 shows the given background was used as transparent.
  EXPECT_EQ(seen, "2 250 0\n");
  // Frame "12" is past the last, so 4; an entry with no frames gives 3.
  EXPECT_EQ(Extract(u"zanka_ExtractGIF", {Text(archive), Text(u"sprite/twelve.img"), Text(u"12"), Text(outText)}),
            Int(4));
  EXPECT_EQ(Extract(u"zanka_ExtractGIF", {Text(archive), Text(u"sprite/none.img"), Text(u""), Text(outText)}), Int(3));
}

TEST_F(ExtractFunctions, EntriesByTrimmedNames) {
  // The names are split at ',' and trimmed, so " a.img " finds a.img; files go under game/.
  EXPECT_EQ(Extract(u"zanka_ExtractSubFiles", {Text(archive), Text(u" a.img , b.img"), Text(outText)}), Int(0));
  EXPECT_EQ(Written(), (std::vector<std::string>{"game/a.img", "game/b.img"}));
  EXPECT_EQ(ReadFileBytes(out / "game/b.img"), ReadFileBytes(dir.path() / "in/b.img"));

  fs::remove_all(out);
  // With a number for the names, every entry is extracted; EXTRACTPATH puts each at its entry path
  // directly under the output folder.
  EXPECT_EQ(Extract(u"zanka_ExtractSubFiles", {Text(archive), Int(5), Text(outText), Text(u"EXTRACTPATH")}), Int(0));
  EXPECT_EQ(Written(), (std::vector<std::string>{"a.img", "b.img", "sound/beep.wav", "sprite/none.img",
                                                 "sprite/twelve.img", "text.txt"}));
  EXPECT_EQ(ReadFileBytes(out / "sound/beep.wav"), ReadFileBytes(dir.path() / "in/sound_beep.wav"));

  EXPECT_EQ(Extract(u"zanka_ExtractSubFiles", {Text(u"/not/open.vro"), Text(u""), Text(outText)}), Int(1));
  // A number as the output folder makes the call return false.
  EXPECT_EQ(Extract(u"zanka_ExtractSubFiles", {Text(archive), Text(u""), Int(0)}), ScriptValue::Bool(false));
}

TEST_F(ExtractFunctions, NeverWritesOverAnOpenArchive) {
  const std::vector<uint8_t> before = ReadFileBytes(dir.path() / "in/game.vro");
  // Both attempts to write onto the open archive's own path fail with code 2 and leave its bytes
  // unchanged.
  EXPECT_EQ(Extract(u"zanka_ExtractSubFiles", {Text(archive), Text(u"a.img"), Text(archive), Text(u"DIRECTFILEPATH")}),
            Int(2));
  EXPECT_EQ(Extract(u"zanka_ExtractSubFiles", {Text(archive), Text(u"b.img"), Text(archive), Text(u"")}), Int(2));
  EXPECT_EQ(ReadFileBytes(dir.path() / "in/game.vro"), before);

  // An archive extracted before and opened from the output folder.
  fs::create_directories(out / "game");
  // The copy sits where entry a.img would be written and is opened as an archive of its own.
  fs::copy_file(dir.path() / "in/game.vro", out / "game/a.img");
  const std::u16string nested = Utf8ToWide((out / "game/a.img").string());
  ASSERT_EQ(h.Value(u"zanka_ParseFile", {Text(nested)}), Int(1));
  // Because a.img would replace an open archive, the whole extraction is refused: b.img is not
  // written either, and the copy keeps its bytes.
  EXPECT_EQ(Extract(u"zanka_ExtractSubFiles", {Text(archive), Text(u"b.img,a.img"), Text(outText)}), Int(2));
  EXPECT_EQ(Written(), std::vector<std::string>{"game/a.img"});
  EXPECT_EQ(ReadFileBytes(out / "game/a.img"), before);
  // The nested archive is still open and readable, with the fixture's 6 entries.
  EXPECT_EQ(h.Value(u"zanka_GetSubFileCount", {Text(nested)}), Int(6));

  // Once closed, the file is the user's to replace.
  EXPECT_EQ(h.Value(u"zanka_CloseFile", {Text(nested)}), ScriptValue::Bool(true));
  // Once the nested archive is closed, the same call succeeds and a.img gets the entry's bytes.
  EXPECT_EQ(Extract(u"zanka_ExtractSubFiles", {Text(archive), Text(u"b.img,a.img"), Text(outText)}), Int(0));
  EXPECT_EQ(ReadFileBytes(out / "game/a.img"), ReadFileBytes(dir.path() / "in/a.img"));
}

TEST_F(ExtractFunctions, PlaySoundPlaysTheEntrysBytes) {
  // The option words are matched by exact case, so "autoremove" sets nothing; a trailing comma is
  // accepted.
  const struct {
    std::u16string words;
    bool deleteAfter, loop;
  } cases[] = {
      {u"", false, false},
      {u"LOOP", false, true},
      {u"AUTOREMOVE,LOOP,", true, true},
      {u"autoremove", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.Value(u"zanka_PlaySound", {Text(archive), Text(u"sound/beep.wav"), Text(c.words)}),
              ScriptValue::Bool(true));
    // The fake sound records each play's file path, bytes and flags.
    const auto& played = h.sound().played.back();
    EXPECT_EQ(played.deleteAfter, c.deleteAfter) << WideToUtf8(c.words);
    EXPECT_EQ(played.loop, c.loop) << WideToUtf8(c.words);
    EXPECT_EQ(played.bytes, ReadFileBytes(dir.path() / "in/sound_beep.wav"));
    // The test removes each play's temporary file itself.
    fs::remove(played.path);
  }
  // Nothing to play: the file made for it goes again.
  EXPECT_EQ(h.Value(u"zanka_PlaySound", {Text(archive), Text(u"missing.wav"), Text(u"")}), ScriptValue::Bool(false));
  // When the entry is missing, the temporary file made for the play is removed again.
  EXPECT_FALSE(fs::exists(h.sound().played.back().path));

  const size_t plays = h.sound().played.size();
  EXPECT_EQ(h.Value(u"zanka_PlaySound", {Int(0), Text(u"sound/beep.wav"), Text(u"")}), ScriptValue::Bool(false));
  EXPECT_EQ(h.Value(u"zanka_PlaySound", {Text(u"/not/open.vro"), Text(u"sound/beep.wav"), Text(u"")}),
            ScriptValue::Bool(false));
  // A bad key type or an archive that is not open records no play.
  EXPECT_EQ(h.sound().played.size(), plays);
  // Two arguments are not enough for the call to be handled.
  EXPECT_FALSE(h.Call(u"zanka_PlaySound", {Text(archive), Text(u"sound/beep.wav")}).handled);
}

}  // namespace

namespace {

// Frames are drawn within the memory for pictures that the client:// scheme
// draws within too: one that needs more is asked about with the budget's
// reason, as a frame that cannot be drawn (question 0x10000002), and left
// out when the page answers 1.
TEST(ExtractFunctionsWithinMemory, AFrameBeyondTheMemoryForPicturesIsAskedAbout) {
  testing_support::TempDir dir;
  ASSERT_EQ(testing_support::RunPythonFile("tests/api/api_fixtures.py", {dir.Narrow("in")}), 0);
  const std::u16string archive = dir.Wide("in/game.vro");
  // The settings hook sets renderBudget to 16, which the reason below reports as 0 MiB.
  Harness h({}, kVroLockWait, [](ZANKaCoreSettings& settings) { settings.renderBudget = 16; });
  ASSERT_EQ(h.Value(u"zanka_ParseFile", {Text(archive)}), Int(1));
  // Questions carry bit 0x10000000 in their status; they are answered 1 so the frame is left out,
  // and other reports are answered 0.
  h.page().SetResponder([](const FakePagePort::Call& call) {
    const bool question = (JsToUint32(call.args[1].ToNumber()) & 0x10000000u) != 0;
    return PageAnswer{PageAnswer::Integer, question ? 1 : 0};
  });
  ASSERT_EQ(h.Value(u"zanka_ExtractPicture", {Text(archive), Text(u"sprite/twelve.img"), Text(u"0,1"),
                                              Text(dir.Wide("out")), Text(u"png"),
                                              Text(u""), Function(3)}),
            ScriptValue::Bool(true));
  std::vector<page_calls::Report> reports = page_calls::WaitForFinal(h.page());
  std::vector<int32_t> statuses;
  for (const page_calls::Report& r : reports) statuses.push_back(r.status);
  // Each of the two frames gives a status 0 report and then a question; with both left out, the
  // final report still shows success.
  EXPECT_EQ(statuses, (std::vector<int32_t>{0, 0x10000002, 0, 0x10000002, 0x20000000}));
  EXPECT_EQ(ReasonsInEnglish(reports[1].reason), u"drawing it takes 1 MiB, more than the 0 MiB set aside for pictures");
  // No frame is written, so the output folder is never created.
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
  // Memory taken for the refused frames goes back to the budget.
  EXPECT_EQ(h.core().renderBudget().Used(), 0u);
}

}  // namespace
