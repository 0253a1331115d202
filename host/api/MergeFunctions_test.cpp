#include "host/api/MergeFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/reason/Reason.h"
#include "common/testing/ScopedEnv.h"
#include "common/text/Utf.h"
#include "formats/spriteedit/testing/SpriteEditTesting.h"
#include "host/api/EditTestFixture.h"
#include "host/api/MergeWorker.h"

namespace {

namespace fs = std::filesystem;
using page_calls::Function;
using page_calls::Int;
using page_calls::Report;
using page_calls::Text;
using sprite_testing::Frame;
using sprite_testing::Link;
using sprite_testing::Sprite;

TEST(MergeFrameCodes, SelectorAndFrameFormats) {
  const struct {
    int32_t selector;
    std::vector<uint32_t> formats;
    uint32_t version;
    std::vector<uint32_t> codes;
  } cases[] = {
      {0, {14, 16, 15, 17, 18, 19, 20, 99}, 2, {0xA1, 0x20, 0xA2, 0x20, 0xA1, 0xA2, 0xA2, 0x20}},
      // Format-14 frames of versions 4 and 6 are palette indexes.
      {0, {14, 15, 18}, 4, {0x20, 0x20, 0xA1}},
      {0, {14}, 6, {0x20}},
      {0xA2, {14, 16}, 2, {0xA2, 0xA2}},
      {7, {14, 16}, 2, {0x20, 0x20}},
  };
  for (const auto& c : cases) EXPECT_EQ(MergeFrameCodes(c.selector, c.formats, c.version), c.codes) << c.selector;
}

// The archives of edit_fixtures.py; other.vro is opened by the tests that
// need it open.
class MergeImg : public page_calls::EditTestFixture {
 protected:
  ScriptValue Merge(std::u16string sources, std::vector<ScriptValue> more = {}) {
    std::vector<ScriptValue> args{Text(key), Text(u"sprite/v2.img"), Text(std::move(sources))};
    args.insert(args.end(), more.begin(), more.end());
    return h.Value(u"zanka_MergeImg", std::move(args));
  }
  // The page answers questions with `answer`, reports with 0.
  void AnswerQuestions(int32_t answer) {
    h.page().SetResponder([answer](const FakePagePort::Call& call) {
      const bool question = call.args.size() == 8 && (call.args[1].ToUint32() & 0x10000000u) != 0;
      return PageAnswer{PageAnswer::Integer, question ? answer : 0};
    });
  }
  std::vector<Report> Questions(const std::vector<Report>& reports) {
    std::vector<Report> questions;
    for (const Report& r : reports) {
      if ((static_cast<uint32_t>(r.status) & 0x10000000u) != 0) questions.push_back(r);
    }
    return questions;
  }

  const std::u16string other = dir.Wide("in/other.vro");
  const fs::path otherPath = dir.path() / "in/other.vro";
};

// Red frames of other.vro below, the frames of sprite/v6.img drawn with its
// second palette (blue and yellow) on top, into sprite/v2.img, whose frame
// formats the merged frames keep.
TEST_F(MergeImg, SourcesInFilesAndOpenArchivesLaidOverEachOther) {
  // The sources wait in temporary files, gone before the final report.
  fs::create_directory(dir.path() / "temporary");
  const ScopedEnv temporary("TMPDIR", dir.Narrow("temporary").c_str());
  const std::u16string sources = u" " + other + u"|sprite/red.img\n\n" + key + u"|sprite/v6.img?PALETTEINDEX=1\n";
  EXPECT_EQ(Merge(sources, {Int(0), Text(u""), Function(5)}), ScriptValue::Bool(true));
  const std::vector<Report> reports = page_calls::WaitForFinal(h.page());
  EXPECT_EQ(sprite_testing::CheckSprite(
                archivePath(), "0",
                Sprite(2, {Frame(14, 6, 2, 2, 0, 0, 2, 2, "1f80e0ffe0ff1f80"),
                           Frame(16, 6, 2, 2, 0, 0, 2, 2, "00ffffffff0000ffff0000ff00ffffff")})),
            "");
  EXPECT_EQ(sprite_testing::CheckOthersKept(archivePath(), Originals(), 0), "");
  // The merge's reports name their source line; the final report what was given.
  std::vector<std::u16string> mergeTargets;
  for (const Report& r : reports) {
    if (r.operation == u"MergeImg" && r.status == 0) mergeTargets.push_back(r.target);
  }
  const std::u16string first = other + u"|sprite/red.img", second = key + u"|sprite/v6.img";
  EXPECT_EQ(mergeTargets, (std::vector<std::u16string>{first, second, first, second}));
  EXPECT_EQ(reports.back().operation, u"MergeImg");
  EXPECT_EQ(reports.back().status, 0x20000000);
  EXPECT_EQ(reports.back().subject, u"sprite/v2.img");
  EXPECT_EQ(reports.back().target, sources);
  EXPECT_TRUE(fs::is_empty(dir.path() / "temporary"));
}

TEST_F(MergeImg, UnreadableSourcesAreAskedAbout) {
  const std::string before = edit_testing::Sha256Of(archivePath());
  // Without a callback the question stays unanswered: exit code 3.
  EXPECT_EQ(Merge(u"12345\n" + other + u"|sprite/red.img"), Int(3));
  EXPECT_EQ(edit_testing::Sha256Of(archivePath()), before);

  // Skipped by the page: the other source is merged. The question names
  // the line as it is, a number too.
  AnswerQuestions(1);
  EXPECT_EQ(Merge(u"12345\n\n" + other + u"|sprite/red.img", {Int(0x20), Text(u""), Function(1)}),
            ScriptValue::Bool(true));
  const std::vector<Report> reports = page_calls::WaitForFinal(h.page());
  const std::vector<Report> questions = Questions(reports);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].target, u"12345");
  EXPECT_EQ(ReasonsInEnglish(questions[0].reason), u"it cannot be read: no such file or directory");
  EXPECT_EQ(questions[0].done, 1);
  EXPECT_EQ(questions[0].total, 2);
  EXPECT_EQ(reports.back().status, 0x20000000);
  const std::string red = Frame(16, 6, 2, 2, 0, 0, 2, 2, "0000ffff0000ffff0000ffff0000ffff");
  EXPECT_EQ(sprite_testing::CheckSprite(archivePath(), "0", Sprite(2, {red, red})), "");
}

TEST_F(MergeImg, ExitCodes) {
  const std::string before = edit_testing::Sha256Of(archivePath());
  const std::u16string red = other + u"|sprite/red.img";
  EXPECT_EQ(Merge(u" \n\n\t"), Int(4));  // no source at all
  EXPECT_EQ(Merge(u"?PALETTEINDEX=1"), Int(3));  // nothing before the options
  EXPECT_EQ(h.Value(u"zanka_MergeImg", {Text(key), Text(u"a.bin"), Text(red)}), Int(2));
  EXPECT_EQ(h.Value(u"zanka_MergeImg", {Text(key), Text(u"missing.img"), Text(red)}), Int(2));
  EXPECT_EQ(h.Value(u"zanka_MergeImg", {Text(dir.Wide("none.vro")), Text(u"sprite/v2.img"), Text(red)}), Int(1));
  EXPECT_EQ(h.Value(u"zanka_MergeImg", {Text(key), Int(0), Text(red)}), ScriptValue::Bool(false));
  EXPECT_EQ(edit_testing::Sha256Of(archivePath()), before);
}

// "HF": the sources read from archives are emptied, each archive keeping its
// size; the target itself is not. The entry emptied is the one read, what
// follows it on the line aside.
TEST_F(MergeImg, SourcesEmptiedAfterTheMerge) {
  const uintmax_t otherSize = fs::file_size(otherPath);
  const std::u16string sources =
      other + u"|sprite/red.img|more\n" + key + u"|sprite/v6.img\n" + key + u"|SPRITE/V2.IMG\n";
  EXPECT_EQ(Merge(sources, {Int(0), Text(u"hf")}), Int(0));
  EXPECT_EQ(fs::file_size(otherPath), otherSize);
  const std::string empty2 = sprite_testing::Sprite(2, {sprite_testing::Blank(), Link(0)});
  EXPECT_EQ(sprite_testing::CheckSprite(otherPath, "0", empty2), "");
  EXPECT_EQ(sprite_testing::CheckSprite(archivePath(), "2", Sprite(6, {sprite_testing::Blank(), Link(0)},
                                                                      "[[0], [0], [0]]")),
            "");
  // The target holds the merged frames (as many as its own three), not an
  // empty container.
  EXPECT_EQ(sprite_testing::CheckSprite(
                archivePath(), "0",
                R"({"version": 2, "nodes": [{"format": 14}, {"format": 16}, {"format": 14}]})"),
            "");
}

// An archive the program holds is emptied through the open archive, under
// any spelling of its path: no second object rewrites it.
TEST_F(MergeImg, SourcesOfOpenArchivesAreEmptiedThroughThem) {
  fs::create_symlink(otherPath, dir.path() / "link.vro");
  ASSERT_EQ(h.Value(u"zanka_ParseFile", {Text(other)}), Int(1));
  EXPECT_EQ(Merge(dir.Wide("link.vro") + u"|sprite/red.img", {Int(0), Text(u"H")}), Int(0));
  // The open archive saw the emptying.
  EXPECT_EQ(h.Value(u"zanka_GetImgNodeInfo", {Text(other), Text(u"sprite/red.img"), Int(0), Text(u"WIDTH")}), Int(1));
  EXPECT_EQ(sprite_testing::CheckSprite(otherPath, "0", Sprite(2, {sprite_testing::Blank(), Link(0)})), "");
}

// One that stays busy is asked about and left alone.
TEST_F(MergeImg, BusySourceArchivesAreAskedAboutAndLeftAlone) {
  // A core that gives up a busy archive soon, alone on the files.
  h.Call(u"zanka_CloseFile", {Text(key)});
  page_calls::Harness quick(std::chrono::milliseconds(300));
  ASSERT_EQ(quick.Value(u"zanka_ParseFile", {Text(key)}), Int(1));
  ASSERT_EQ(quick.Value(u"zanka_ParseFile", {Text(other)}), Int(1));
  const std::string before = edit_testing::Sha256Of(otherPath);
  quick.page().SetResponder([](const FakePagePort::Call&) {
    return PageAnswer{PageAnswer::Integer, 0};
  });
  LockedArchive busy = quick.core().archives().GetArchive(other);
  ASSERT_TRUE(busy);
  EXPECT_EQ(quick.Value(u"zanka_MergeImg", {Text(key), Text(u"sprite/v2.img"), Text(other + u"|sprite/red.img"),
                                            Int(0), Text(u"h"), Function(2)}),
            ScriptValue::Bool(true));
  const std::vector<Report> reports = page_calls::WaitForFinal(quick.page());
  busy.Release();
  const std::vector<Report> questions = Questions(reports);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].operation, u"MergeImg");
  EXPECT_EQ(questions[0].target, other);
  EXPECT_EQ(ReasonsInEnglish(questions[0].reason), u"the archive stays busy");
  EXPECT_EQ(reports.back().status, 0x20000000);
  EXPECT_EQ(edit_testing::Sha256Of(otherPath), before);
}

}  // namespace
