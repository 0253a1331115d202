/*
 * Tests the page's editing functions end to end through the harness. The table test resets the
 * fixture's edit.vro for each case and calls a function with the key and its arguments. It then
 * compares the archive's records, and its block layout where asked, with the originals changed as
 * the edit should change them. Other tests check that wrong kinds and closed archives change
 * nothing, and that FillFile pads with its pattern. They also check that CreateVRO and
 * TransformImg write only on success and never over the open archive. ReplaceSubFile should answer
 * an exit code without a callback and send reports with one. Other spellings of the path should
 * reach the open archive, and edits should change the frames served.
 */
#include "host/api/EditFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/text/UrlText.h"
#include "common/text/Utf.h"
#include "formats/edit/testing/EditTesting.h"
#include "host/api/PageCallHarness.h"
#include "host/api/EditTestFixture.h"
#include "host/scheme/ClientScheme.h"

namespace {

namespace fs = std::filesystem;
using page_calls::Function;
using page_calls::Int;
using page_calls::Text;
using edit_testing::Layout;
using edit_testing::Record;
using testing_support::ReadFileBytes;

// The records of edit.vro in index order.
enum { kV2, kV4, kV6, kA, kB, kC };

// The 32-byte empty version-2 container that CreateImg and CreateVRO are expected to write for a
// new entry.
constexpr char kEmptyV2[] = "Tessil Img File\0\0\0\0\0\0\0\0\0\x02\0\0\0\0\0\0\0";
// The length is given explicitly so the embedded zero bytes are kept; the char-pointer constructor
// would stop at the first one.
const std::string kEmptyV2Container(kEmptyV2, 32);

using EditFunctions = page_calls::EditTestFixture;

TEST_F(EditFunctions, EditsFromThePage) {
  // One table row: the function, its arguments, the expected answer, how the original records
  // change, and whether the block layout is compared.
  struct Case {
    const char* what;
    std::u16string function;
    std::vector<ScriptValue> args;  // after the key
    bool answer;
    std::function<void(std::vector<Record>&)> change;  // what the archive holds afterwards
    Layout layout;  // in-place edits leave the blocks where they were
  };
  // Used for refused edits, so the check proves the archive still holds exactly its original
  // records.
  const auto none = [](std::vector<Record>&) {};
  // Renaming to "B.BIN" is expected to fail because b.bin exists, so names that differ only in
  // case count as taken. CreateImg accepts its version as text ("2") as well as a number. Where a
  // change erases two records, it erases the higher index first (kC before kA), so the lower index
  // still points at the right record.
  const std::vector<Case> cases = {
      {"swap", u"zanka_SwapSubFile", {Text(u"a.bin"), Text(u"b.bin")}, true,
       [](auto& r) { std::swap(r[kA].bytes, r[kB].bytes); }, Layout::kNotChecked},
      // The page names the entry, then its new name.
      {"rename a to b", u"zanka_RenameSubFile", {Text(u"a.bin"), Text(u"renamed.bin")}, true,
       [](auto& r) { r[kA].name = u"renamed.bin"; }, Layout::kNotChecked},
      {"rename onto another entry", u"zanka_RenameSubFile", {Text(u"a.bin"), Text(u"B.BIN")}, false, none,
       Layout::kChecked},
      {"relink", u"zanka_RelinkSubFile", {Text(u"c.bin"), Text(u"a.bin")}, true,
       [](auto& r) { r[kC] = Record(u"c.bin", r[kA].bytes, kA); }, Layout::kChecked},
      {"password tag", u"zanka_PasswordFile", {Text(u"b.bin"), Text(u"7")}, true,
       [](auto& r) { r[kB].password = 7; }, Layout::kNotChecked},
      {"remove, names trimmed", u"zanka_RemoveImg", {Text(u" a.bin \n\tc.bin")}, true,
       [](auto& r) { r.erase(r.begin() + kC), r.erase(r.begin() + kA); }, Layout::kChecked},
      // A line break at the end leaves an empty name, which no entry has.
      {"remove, line break at the end", u"zanka_RemoveImg", {Text(u"a.bin\n")}, false, none, Layout::kChecked},
      {"empty, line break at the end", u"zanka_EmptyImgTexture", {Text(u"a.bin\n")}, false, none, Layout::kChecked},
      {"empty a plain entry", u"zanka_EmptyImgTexture", {Text(u"a.bin")}, true,
       [](auto& r) { r[kA].bytes = std::string(4, '\0'); }, Layout::kChecked},
      {"new sprite entry at the end", u"zanka_CreateImg", {Text(u"new.img"), Int(2)}, true,
       [](auto& r) { r.emplace_back(u"new.img", kEmptyV2Container); }, Layout::kChecked},
      {"new sprite entry first", u"zanka_CreateImg", {Text(u"new.img"), Text(u"2"), Int(0), Int(0)}, true,
       [](auto& r) { r.insert(r.begin(), Record(u"new.img", kEmptyV2Container)); }, Layout::kChecked},
      {"new sprite entry of a version that does not exist", u"zanka_CreateImg", {Text(u"new.img"), Int(3)}, false,
       none, Layout::kChecked},
  };
  // Every case starts from the reset archive, so the edits never build on one another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    EXPECT_EQ(Call(c.function, c.args), ScriptValue::Bool(c.answer));
    // The records as the fixture wrote them; the case's change turns them into what the edit
    // should leave.
    std::vector<Record> expected = Originals();
    c.change(expected);
    // Check answers an empty string on a match and a description otherwise, so a failure shows
    // what differs.
    EXPECT_EQ(Check(expected, c.layout), "");
  }
}

TEST_F(EditFunctions, WrongKindsAndClosedArchivesChangeNothing) {
  // A hash of the whole file, so any byte that changed in any case below is caught.
  const std::string before = edit_testing::Sha256Of(archivePath());
  // This path is never opened, so edits under it find no archive.
  const std::u16string closed = dir.Wide("in/other.vro");
  // Each case gives one required argument of the wrong kind, or names the closed archive. FillFile
  // answers -1 and every other function answers false.
  const struct {
    std::u16string function;
    std::vector<ScriptValue> args;
    ScriptValue answer;
  } cases[] = {
      {u"zanka_FillFile", {Int(1), Int(100000)}, Int(-1)},
      {u"zanka_FillFile", {Text(closed), Int(100000)}, Int(-1)},
      {u"zanka_SwapSubFile", {Text(key), Text(u"a.bin"), Int(1)}, ScriptValue::Bool(false)},
      {u"zanka_RenameSubFile", {Text(closed), Text(u"plain.bin"), Text(u"x")}, ScriptValue::Bool(false)},
      {u"zanka_CreateImg", {Text(key), Text(u"n.img"), page_calls::Null()}, ScriptValue::Bool(false)},
      {u"zanka_RemoveImg", {Text(key), Int(0)}, ScriptValue::Bool(false)},
      {u"zanka_TransformImg", {Text(key), Text(u"sprite/v6.img"), Int(4), Int(0)}, ScriptValue::Bool(false)},
      {u"zanka_CreateVRO", {Int(0), Text(dir.Wide("x.vro"))}, ScriptValue::Bool(false)},
      {u"zanka_ReplaceSubFile", {Text(key), Text(u"a.bin"), Int(0)}, ScriptValue::Bool(false)},
  };
  // The cases run without Reset, so the single hash comparison below covers all of them together.
  for (const auto& c : cases) EXPECT_EQ(h.Value(c.function, c.args), c.answer) << WideToUtf8(c.function);
  EXPECT_EQ(edit_testing::Sha256Of(archivePath()), before);
  // CreateVRO with names that are not text must not create its file.
  EXPECT_FALSE(fs::exists(dir.path() / "x.vro"));
}

TEST_F(EditFunctions, FillFilePadsWithThePatternToTheSize) {
  // The size is kept as int32 so that size + 1000 can be passed to the page as a number.
  const auto size = static_cast<int32_t>(fs::file_size(archivePath()));
  const auto fill = [&](std::vector<ScriptValue> args) { return Call(u"zanka_FillFile", std::move(args)); };
  // The pattern "ab" fills the 1000 new bytes as 500 copies, which the tail comparison below
  // checks.
  EXPECT_EQ(fill({Int(size + 1000), Text(u"ab")}), Int(1000));
  std::vector<uint8_t> bytes = ReadFileBytes(archivePath());
  ASSERT_EQ(bytes.size(), static_cast<size_t>(size + 1000));
  std::string tail(bytes.end() - 1000, bytes.end());
  std::string abab;
  for (int i = 0; i < 500; ++i) abab += "ab";
  EXPECT_EQ(tail, abab);
  // Already that long; a size read as unsigned (-1 is 4 GiB - 1, too much to
  // append); without a pattern, zero bytes.
  EXPECT_EQ(fill({Int(size + 1000), Text(u"ab")}), Int(0));
  EXPECT_EQ(fill({Int(-1), Text(u"ab")}), Int(-1));
  // The refused -1 left the file at the length of the first fill.
  EXPECT_EQ(fs::file_size(archivePath()), static_cast<uintmax_t>(size + 1000));
  // The size is given as text and no pattern is passed. The file still grows by 10 bytes, and the
  // next check finds them all zero-valued.
  EXPECT_EQ(fill({Text(std::u16string(Utf8ToWide(std::to_string(size + 1010))))}), Int(10));
  bytes = ReadFileBytes(archivePath());
  EXPECT_EQ(std::string(bytes.end() - 10, bytes.end()), std::string(10, '\0'));
  // Padding leaves every record readable and unchanged.
  EXPECT_EQ(Check(Originals(), Layout::kNotChecked), "");
}

TEST_F(EditFunctions, CreateVroWritesANewArchiveOrNothing) {
  const fs::path made = dir.path() / "made.vro";
  // Each line becomes one entry holding the empty version-2 container.
  EXPECT_EQ(h.Value(u"zanka_CreateVRO", {Text(u"a.img\nb.img"), Text(dir.Wide("made.vro"))}), ScriptValue::Bool(true));
  EXPECT_EQ(fs::file_size(made), 644u);
  EXPECT_EQ(edit_testing::CheckArchive(
                made, edit_testing::ExpectedLayout(true, {Record(u"a.img", kEmptyV2Container),
                                                          Record(u"b.img", kEmptyV2Container)})),
            "");
  // Empty names text is still accepted and writes a file.
  EXPECT_EQ(h.Value(u"zanka_CreateVRO", {Text(u""), Text(dir.Wide("empty.vro"))}), ScriptValue::Bool(true));
  EXPECT_EQ(fs::file_size(dir.path() / "empty.vro"), 20u);

  // Refused: a folder that does not exist, a name given twice (the file
  // there stays as it was), the file of the open archive.
  EXPECT_EQ(h.Value(u"zanka_CreateVRO", {Text(u"a.img"), Text(dir.Wide("missing/new.vro"))}),
            ScriptValue::Bool(false));
  // A refused call creates no folder on the way.
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  // The duplicate name is refused before anything is written, so made.vro keeps the size it had.
  EXPECT_EQ(h.Value(u"zanka_CreateVRO", {Text(u"a.img\na.img"), Text(dir.Wide("made.vro"))}),
            ScriptValue::Bool(false));
  EXPECT_EQ(fs::file_size(made), 644u);
  const std::string before = edit_testing::Sha256Of(archivePath());
  // The key is the open archive's own path, so the call is refused and the archive's bytes stay
  // the same.
  EXPECT_EQ(h.Value(u"zanka_CreateVRO", {Text(u"a.img"), Text(key)}), ScriptValue::Bool(false));
  EXPECT_EQ(edit_testing::Sha256Of(archivePath()), before);
}

TEST_F(EditFunctions, TransformImgWritesItsFileOnlyOnSuccess) {
  // Passes all five arguments, with the output path converted to text.
  const auto transform = [&](std::u16string name, int32_t version, const fs::path& out, std::u16string options) {
    return h.Value(u"zanka_TransformImg",
                   {Text(key), Text(name), Int(version), Text(Utf8ToWide(out.string())), Text(options)});
  };
  const fs::path out = dir.path() / "out.img";
  // PALETTEINDEX=2 chooses the third palette for the version-4 output, as the bytes checked below
  // show.
  EXPECT_EQ(transform(u"sprite/v6.img", 4, out, u"PALETTEINDEX=2"), ScriptValue::Bool(true));
  const std::vector<uint8_t> img = ReadFileBytes(out);
  // Guards the byte reads at offsets up to 44 below.
  ASSERT_GE(img.size(), 52u);
  EXPECT_EQ(std::string(img.begin(), img.begin() + 16), std::string("Tessil Img File\0", 16));
  EXPECT_EQ(img[24], 4);  // version
  EXPECT_EQ(img[28], 2);  // frames
  // The one palette is the third: 2 colours stored as R, G, B, A.
  EXPECT_EQ(std::vector<uint8_t>(img.begin() + 32, img.begin() + 44),
            (std::vector<uint8_t>{2, 0, 0, 0, 0, 255, 255, 255, 255, 0, 255, 255}));

  // Refused: no such entry, a version the transform does not write, the
  // archive's own file. No file appears, and one that is there stays.
  const fs::path absent = dir.path() / "absent.img";
  EXPECT_EQ(transform(u"sprite/none.img", 4, absent, u""), ScriptValue::Bool(false));
  EXPECT_EQ(transform(u"sprite/v6.img", 5, absent, u""), ScriptValue::Bool(false));
  EXPECT_FALSE(fs::exists(absent));
  // A failed transform leaves an existing output file byte for byte as it was.
  EXPECT_EQ(transform(u"sprite/none.img", 4, out, u""), ScriptValue::Bool(false));
  EXPECT_EQ(ReadFileBytes(out), img);
  const std::string before = edit_testing::Sha256Of(archivePath());
  // Output to the open archive's own file is refused, so the archive stays unchanged.
  EXPECT_EQ(transform(u"sprite/v6.img", 4, archivePath(), u""), ScriptValue::Bool(false));
  EXPECT_EQ(edit_testing::Sha256Of(archivePath()), before);
}

// Without a callback the call runs to the end and answers a number instead of true.
TEST_F(EditFunctions, ReplaceSubFileWithoutCallbackAnswersItsExitCode) {
  const std::string before = edit_testing::Sha256Of(archivePath());
  WriteFile("new.bin", "replacement");
  // Lists of different lengths: nothing is written.
  EXPECT_EQ(h.Value(u"zanka_ReplaceSubFile", {Text(key), Text(u"a.bin\nb.bin"), Text(dir.Wide("new.bin"))}), Int(2));
  EXPECT_EQ(edit_testing::Sha256Of(archivePath()), before);
  // x.vro is not open, so the answer is 1.
  EXPECT_EQ(h.Value(u"zanka_ReplaceSubFile", {Text(dir.Wide("x.vro")), Text(u"a.bin"), Text(dir.Wide("new.bin"))}),
            Int(1));
  // One file on two lines gives its content to both entries.
  EXPECT_EQ(h.Value(u"zanka_ReplaceSubFile",
                    {Text(key), Text(u"a.bin\nc.bin"), Text(dir.Wide("new.bin") + u"\n " + dir.Wide("new.bin"))}),
            Int(0));
  std::vector<Record> expected = Originals();
  // Both entries get the same bytes from the one file.
  expected[kA].bytes = expected[kC].bytes = "replacement";
  EXPECT_EQ(Check(expected, Layout::kChecked), "");
}

// With a callback the call answers true at once, and the work is followed through the reports sent
// to the page.
TEST_F(EditFunctions, ReplaceSubFileReportsNameTheFileThatReplacesAnEntry) {
  WriteFile("new.bin", "replacement");
  const std::u16string names = u"b.bin";
  // The spaces around the path are trimmed in the per-entry report, yet the final report repeats
  // the text exactly as given.
  const std::u16string paths = u" " + dir.Wide("new.bin") + u" ";
  EXPECT_EQ(h.Value(u"zanka_ReplaceSubFile", {Text(key), Text(names), Text(paths), Function(9)}),
            ScriptValue::Bool(true));
  const std::vector<page_calls::Report> reports = page_calls::WaitForFinal(h.page());
  ASSERT_EQ(reports.size(), 8u);  // six entries, the swap, the final report
  // The first six reports come one per entry, in index order, with done counting from 1 to 6.
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].operation, u"ReplaceSubFile");
    EXPECT_EQ(reports[i].done, static_cast<int32_t>(i + 1));
    // Only the replaced entry reports the file that replaced it as its target.
    if (i == kB) {
      EXPECT_EQ(reports[i].target, dir.Wide("new.bin"));
    } else {
      // Kept entries are copied into the new archive beside the old one.
      EXPECT_EQ(fs::path(WideToUtf8(reports[i].target)).parent_path(), dir.path() / "in");
    }
  }
  // The report after the entries is the new archive taking the old one's place.
  EXPECT_EQ(reports[6].operation, u"ReplaceVROFile");
  EXPECT_EQ(reports[7].operation, u"ReplaceSubFile");
  EXPECT_EQ(reports[7].status, 0x20000000);
  EXPECT_EQ(reports[7].subject, names);
  EXPECT_EQ(reports[7].target, paths);
  std::vector<Record> expected = Originals();
  expected[kB].bytes = "replacement";
  EXPECT_EQ(Check(expected, Layout::kChecked), "");
}

// An archive opened under one spelling of its path is edited under any
// other, and the edit is the open archive's: no second object rewrites the
// file behind it.
TEST_F(EditFunctions, OtherSpellingsOfThePathReachTheOpenArchive) {
  // A symbolic link gives a second spelling of the archive's path.
  fs::create_symlink(archivePath(), dir.path() / "link.vro");
  // The "./" segment spells the same path another way without any link.
  const std::u16string spellings[] = {dir.Wide("in/./edit.vro"), dir.Wide("link.vro")};
  EXPECT_EQ(h.Value(u"zanka_RenameSubFile", {Text(spellings[0]), Text(u"a.bin"), Text(u"one.bin")}),
            ScriptValue::Bool(true));
  EXPECT_EQ(h.Value(u"zanka_RemoveImg", {Text(spellings[1]), Text(u"b.bin")}), ScriptValue::Bool(true));
  // The open archive saw both edits.
  EXPECT_EQ(h.Value(u"zanka_SubFileExisted", {Text(key), Text(u"one.bin")}), ScriptValue::Bool(true));
  // Six original entries less the removed b.bin leaves 5.
  EXPECT_EQ(h.Value(u"zanka_GetSubFileCount", {Text(key)}), Int(5));
  std::vector<Record> expected = Originals();
  expected[kA].name = u"one.bin";
  expected.erase(expected.begin() + kB);
  EXPECT_EQ(Check(expected, Layout::kChecked), "");
  // The edit reached the archive through the link without replacing the link itself with a plain
  // file.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.vro"));
}

// The page never sees a picture from before an edit: the frame it showed is
// rendered again from the edited archive.
TEST_F(EditFunctions, EditsMakeTheRenderCacheForgetTheArchive) {
  // Any reply other than an answered 200 gives an empty string, so empty means the frame was not
  // served.
  const auto frame = [&](std::u16string entry) {
    std::u16string archive = key;
    const SchemeReply reply = HandleClientRequest(
        h.core(), u"client://zan_carvester/file/" + UrlEncodeComponentW(archive) + u"/" + UrlEncodeComponentW(entry) + u"/1",
        SchemeInitiator::Trusted);
    if (reply.kind != SchemeReply::Answered || reply.status != 200) return std::string();
    return std::string(reinterpret_cast<const char*>(reply.body->data()), reply.body->size());
  };
  // Each edit changes what frame 1 of sprite/v2.img shows. A swap gives it v6's data, rename and
  // remove leave no entry under that name, and emptying clears the entry.
  const struct {
    std::u16string function;
    std::vector<ScriptValue> args;
    std::u16string entry;  // whose frame 1 the page asks for again
  } cases[] = {
      {u"zanka_SwapSubFile", {Text(u"sprite/v2.img"), Text(u"sprite/v6.img")}, u"sprite/v2.img"},
      {u"zanka_RenameSubFile", {Text(u"sprite/v2.img"), Text(u"x.img")}, u"sprite/v2.img"},
      {u"zanka_EmptyImgTexture", {Text(u"sprite/v2.img")}, u"sprite/v2.img"},
      {u"zanka_RemoveImg", {Text(u"sprite/v2.img")}, u"sprite/v2.img"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.function));
    Reset();
    const std::string before = frame(c.entry);
    // The frame must be served before the edit, or the comparison after it would prove nothing.
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(Call(c.function, c.args), ScriptValue::Bool(true));
    // A different body, including the empty one for an entry that is gone, shows that the cached
    // picture was not served again.
    EXPECT_NE(frame(c.entry), before);
  }
}

}  // namespace
