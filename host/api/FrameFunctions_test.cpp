/*
 * Tests the frame functions as the page calls them, on the fixture's edit.vro, checking the frames
 * of the edited sprite and that every other record stays as built. Table-driven cases reset the
 * archive before each call, so every case starts from the built frames blue, green and a link to
 * frame 0. Refused calls are checked by comparing the archive's SHA-256 before and after. The
 * worker functions are checked through their exit codes when called without a callback and through
 * the reports the page receives when given one.
 */
#include "host/api/FrameFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text/Utf.h"
#include "formats/spriteedit/testing/SpriteEditTesting.h"
#include "host/api/EditTestFixture.h"

namespace {

namespace fs = std::filesystem;
using page_calls::Function;
using page_calls::Int;
using page_calls::Text;
using sprite_testing::Blank;
using sprite_testing::Frame;
using sprite_testing::Link;
using sprite_testing::Sprite;

// The frames of sprite/v2.img (record 0 of edit.vro) as built.
const std::string kBlue = Frame(14, 6, 2, 2, 1, 2, 2, 2, "1f801f801f801f80");
// Frame 1 of sprite/v2.img; frame 2 is a link to frame 0.
const std::string kGreen = Frame(16, 6, 2, 2, 3, 4, 2, 2, "00ff00ff00ff00ff00ff00ff00ff00ff");

// Adds frame checks and PNG writing to the edit fixture, whose Call passes the archive key before
// the given arguments.
class FrameFunctions : public page_calls::EditTestFixture {
 protected:
  // Empty when record holds a container of version with these frames, and
  // every other record is as built.
  std::string CheckFrames(size_t record, uint32_t version, const std::vector<std::string>& nodes) {
    // An empty result means a match; the edited record is checked first and its mismatch returned
    // before the other records are compared.
    const std::string sprite =
        sprite_testing::CheckSprite(archivePath(), std::to_string(record), Sprite(version, nodes, "[]"));
    if (!sprite.empty()) return sprite;
    return sprite_testing::CheckOthersKept(archivePath(), Originals(), record);
  }
  // A PNG picture of 2 x 2 pixels of one colour (R, G, B, A) made by Pillow.
  void WritePng(const fs::path& file, const char* rgba) {
    // Asserts that Pillow wrote the file; rgba is four comma-separated values, for example
    // "255,0,0,255" for opaque red.
    ASSERT_EQ(testing_support::RunPython("import sys\nfrom PIL import Image\n"
                                         "Image.new('RGBA', (2, 2), tuple(int(v) for v in sys.argv[2].split(','))).save(sys.argv[1])\n",
                                         {file.string(), rgba}),
              0);
  }
};

TEST_F(FrameFunctions, ImmediateEditsFromThePage) {
  // Text such as "0" or "2" counts as a number. Inserting two blank frames at 0 moves frame 0 to
  // index 2, so the old link reads Link(2); removing frame 0 is refused while frame 2 links to it.
  const struct {
    const char* what;
    std::u16string function;
    std::vector<ScriptValue> args;  // after the key
    bool answer;
    std::vector<std::string> frames;  // of sprite/v2.img afterwards
  } cases[] = {
      {"relink", u"zanka_RelinkTexture", {Text(u"sprite/v2.img"), Int(1), Text(u"0")}, true, {kBlue, Link(0), Link(0)}},
      {"relink a link, in place", u"zanka_RelinkTexture", {Text(u"sprite/v2.img"), Int(2), Int(1)}, true,
       {kBlue, kGreen, Link(1)}},
      {"relink to itself", u"zanka_RelinkTexture", {Text(u"sprite/v2.img"), Int(1), Int(1)}, false,
       {kBlue, kGreen, Link(0)}},
      {"empty", u"zanka_EmptyTexture", {Text(u"sprite/v2.img"), Text(u"0, 2")}, true, {Blank(), kGreen, Blank()}},
      // Lists with a piece that names no frame are refused whole.
      {"empty, an empty piece", u"zanka_EmptyTexture", {Text(u"sprite/v2.img"), Text(u"1,,2")}, false,
       {kBlue, kGreen, Link(0)}},
      {"empty, a comma at the end", u"zanka_EmptyTexture", {Text(u"sprite/v2.img"), Text(u"1,")}, false,
       {kBlue, kGreen, Link(0)}},
      {"empty, not a number", u"zanka_EmptyTexture", {Text(u"sprite/v2.img"), Text(u"1x")}, false,
       {kBlue, kGreen, Link(0)}},
      {"remove", u"zanka_RemoveTextureNode", {Text(u"sprite/v2.img"), Text(u"1")}, true, {kBlue, Link(0)}},
      {"remove a linked frame", u"zanka_RemoveTextureNode", {Text(u"sprite/v2.img"), Text(u"0")}, false,
       {kBlue, kGreen, Link(0)}},
      {"remove, negative", u"zanka_RemoveTextureNode", {Text(u"sprite/v2.img"), Text(u"-1")}, false,
       {kBlue, kGreen, Link(0)}},
      {"one blank frame at the end", u"zanka_CreateTextureNode", {Text(u"sprite/v2.img"), Int(1)}, true,
       {kBlue, kGreen, Link(0), Blank()}},
      {"two blank frames first", u"zanka_CreateTextureNode", {Text(u"sprite/v2.img"), Text(u"2"), Int(0)}, true,
       {Blank(), Blank(), kBlue, kGreen, Link(2)}},
      {"no count", u"zanka_CreateTextureNode", {Text(u"sprite/v2.img")}, false, {kBlue, kGreen, Link(0)}},
      {"coordinates moved", u"zanka_ModifyCoords",
       {Text(u"sprite/v2.img"), Text(u"0,1,2"), Int(5), Int(-1), Int(0), Int(0), Text(u"xYr")}, true,
       {Frame(14, 6, 2, 2, 6, 1, 2, 2, "1f801f801f801f80"),
        Frame(16, 6, 2, 2, 8, 3, 2, 2, "00ff00ff00ff00ff00ff00ff00ff00ff"), Link(0)}},
      // Frames that are not text mean every frame.
      {"frame sizes set", u"zanka_ModifyCoords",
       {Text(u"sprite/v2.img"), Int(0), Int(0), Int(0), Int(9), Text(u"8"), Text(u"hw")}, true,
       {Frame(14, 6, 2, 2, 1, 2, 9, 8, "1f801f801f801f80"),
        Frame(16, 6, 2, 2, 3, 4, 9, 8, "00ff00ff00ff00ff00ff00ff00ff00ff"), Link(0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset restores the built archive, so each case sees blue, green, Link(0) and no case depends
    // on the one before.
    Reset();
    EXPECT_EQ(Call(c.function, c.args), ScriptValue::Bool(c.answer));
    EXPECT_EQ(CheckFrames(0, 2, c.frames), "");
  }
}

TEST_F(FrameFunctions, ArgumentsThatChangeNothing) {
  // Each call below is refused or does nothing, so the archive's hash must stay as it was.
  const std::string before = edit_testing::Sha256Of(archivePath());
  // The first ModifyCoords answers true without an option letter although the entry is missing;
  // 0x80000000 does not fit a signed 32-bit x and is refused; a number as the name, a frame list
  // given as a number and a non-sprite entry answer false.
  const struct {
    std::u16string function;
    std::vector<ScriptValue> args;  // after the key
    bool answer;
  } cases[] = {
      // No option letter: nothing to do, whatever the entry.
      {u"zanka_ModifyCoords", {Text(u"missing"), Text(u""), Int(1), Int(1), Int(1), Int(1), Text(u"")}, true},
      {u"zanka_ModifyCoords",
       {Text(u"sprite/v2.img"), Text(u""), ScriptValue::UInt32(0x80000000), Int(1), Int(1), Int(1), Text(u"x")}, false},
      {u"zanka_RelinkTexture", {Int(0), Int(1), Int(0)}, false},
      {u"zanka_EmptyTexture", {Text(u"sprite/v2.img"), Int(1)}, false},
      {u"zanka_RemoveTextureNode", {Text(u"a.bin"), Text(u"0")}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.function, c.args), ScriptValue::Bool(c.answer)) << WideToUtf8(c.function);
  // in/other.vro is not open under any spelling, so the edit answers false.
  EXPECT_EQ(h.Value(u"zanka_EmptyTexture", {Text(dir.Wide("in/other.vro")), Text(u"sprite/red.img"), Text(u"0")}),
            ScriptValue::Bool(false));
  EXPECT_EQ(edit_testing::Sha256Of(archivePath()), before);
}

TEST_F(FrameFunctions, RelinkTextureBatchWorker) {
  // Every frame but the target, without a callback: the exit code.
  EXPECT_EQ(Call(u"zanka_RelinkTextureBatch", {Text(u"sprite/v6.img"), Text(u""), Int(1)}), Int(0));
  const std::string v6Frame1 = Frame(14, 6, 2, 2, 0, 0, 2, 2, "01000001");
  EXPECT_EQ(sprite_testing::CheckSprite(archivePath(), "2", Sprite(6, {Link(1), v6Frame1},
                                                              "[[4294901760, 4278255360], [4278190335, 4294967040], "
                                                              "[4278255615, 4294902015]]")), "");

  // With a callback: the frames announced, then the final report.
  Reset();
  // With a callback the call answers true at once, and the worker's progress goes to the page as
  // reports.
  EXPECT_EQ(Call(u"zanka_RelinkTextureBatch", {Text(u"sprite/v2.img"), Text(u"1"), Int(0), Function(4)}),
            ScriptValue::Bool(true));
  // WaitForFinal collects the page's reports up to the one that ends the job.
  std::vector<page_calls::Report> reports = page_calls::WaitForFinal(h.page());
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().operation, u"RelinkTextureBatch");
  // The first report names frame 1, the only frame in the list.
  EXPECT_EQ(reports.front().index, 1);
  // The last report carries status 0x20000000, names the entry as its subject and has no target.
  EXPECT_EQ(reports.back().status, 0x20000000);
  EXPECT_EQ(reports.back().subject, u"sprite/v2.img");
  EXPECT_EQ(reports.back().target, u"");
  EXPECT_EQ(CheckFrames(0, 2, {kBlue, Link(0), Link(0)}), "");

  // The exit codes of what cannot be done; nothing changes.
  Reset();
  // none.img is created after the reset, so the hash taken next already includes it.
  ASSERT_EQ(Call(u"zanka_CreateImg", {Text(u"none.img"), Int(2)}), ScriptValue::Bool(true));
  const std::string before = edit_testing::Sha256Of(archivePath());
  // Each case pairs arguments with the exit code the worker answers: an archive that is not open
  // 1, a.bin 2, the new none.img 3, and 4 both for a target that is a link and for a list with an
  // empty piece.
  const struct {
    std::u16string key, name, frames;
    int32_t target, code;
  } cases[] = {
      {dir.Wide("in/other.vro"), u"sprite/red.img", u"", 0, 1},
      {key, u"a.bin", u"", 0, 2},
      {key, u"none.img", u"", 0, 3},
      {key, u"sprite/v2.img", u"", 2, 4},  // the target is a link
      {key, u"sprite/v2.img", u"1,,2", 0, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.Value(u"zanka_RelinkTextureBatch", {Text(c.key), Text(c.name), Text(c.frames), Int(c.target)}),
              Int(c.code))
        << WideToUtf8(c.name) << " " << WideToUtf8(c.frames);
  }
  EXPECT_EQ(edit_testing::Sha256Of(archivePath()), before);
}

// Frames 0 and 1 are replaced by 0.png and 1.png from the folder.
TEST_F(FrameFunctions, ModifyTexturesImportsPngFrames) {
  fs::create_directory(dir.path() / "pictures");
  WritePng(dir.path() / "pictures/0.png", "255,0,0,255");
  WritePng(dir.path() / "pictures/1.png", "0,0,255,255");
  const std::u16string folder = dir.Wide("pictures");
  EXPECT_EQ(Call(u"zanka_ModifyTextures", {Text(u"sprite/v2.img"), Text(u"0,1"), Text(folder), Int(0), Text(u""),
                                           Function(3)}),
            ScriptValue::Bool(true));
  const std::vector<page_calls::Report> reports = page_calls::WaitForFinal(h.page());
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports[0].operation, u"ModifyTextures");
  // Each picture is reported with its own path as target, in frame order.
  EXPECT_EQ(reports[0].target, dir.Wide("pictures/0.png"));
  EXPECT_EQ(reports[1].target, dir.Wide("pictures/1.png"));
  EXPECT_EQ(reports.back().status, 0x20000000);
  EXPECT_EQ(reports.back().subject, u"sprite/v2.img");
  // The final report's target is the folder itself. In the check below, opaque red in A1R5G5B5 is
  // 0x8000 | 31 << 10 = 0xFC00, stored low byte first as "00fc"; opaque blue in A8R8G8B8 is stored
  // B, G, R, A as "ff0000ff".
  EXPECT_EQ(reports.back().target, folder);
  // Each frame keeps its format (red as A1R5G5B5, blue as A8R8G8B8) and its
  // key point and frame size.
  EXPECT_EQ(CheckFrames(0, 2, {Frame(14, 6, 2, 2, 1, 2, 2, 2, "00fc00fc00fc00fc"),
                               Frame(16, 6, 2, 2, 3, 4, 2, 2, "ff0000ffff0000ffff0000ffff0000ff"), Link(0)}),
            "");

  // A picture that does not exist, without a callback: nothing changes.
  const std::string before = edit_testing::Sha256Of(archivePath());
  // The missing picture answers exit code 4, and the hash check after it shows the archive
  // untouched.
  EXPECT_EQ(Call(u"zanka_ModifyTextures", {Text(u"sprite/v2.img"), Text(u""), Text(dir.Wide("none.png"))}), Int(4));
  EXPECT_EQ(edit_testing::Sha256Of(archivePath()), before);
}

}  // namespace
