/*
 * Drives the list-file and unpack script functions by name through a page-call harness. It checks
 * their results and the reports a fake page receives. The ListFiles fixture writes a text list and
 * the files it names into a temporary folder. Walk installs a responder that turns each report
 * into an integer answer, starts zanka_EnumListFile with a callback, and waits for the final
 * report. The UnpackFromFile tests call zanka_TryUnpackFromFile with line-aligned source and
 * target lists, and one of them first builds a packed file with a Python script.
 */
#include "host/api/ListFileFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/reason/Reason.h"
#include "common/text/Utf.h"
#include "formats/testing/Fixtures.h"
#include "host/api/PageCallHarness.h"

namespace {

namespace fs = std::filesystem;
using page_calls::Function;
using page_calls::Int;
using page_calls::Null;
using page_calls::Report;
using page_calls::Harness;
using page_calls::Text;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// The digest listed for every record of the text list. Only same.txt has both the listed size and
// this digest, so it is the one file that passes the strict check.
constexpr char kHelloMd5[] = "5d41402abc4b2a76b9719d911017c592";

void WriteText(const fs::path& path, const std::string& text) {
  WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Keeps only each report's status, so a whole walk can be compared as one sequence.
std::vector<uint32_t> Statuses(const std::vector<Report>& reports) {
  std::vector<uint32_t> out;
  for (const Report& r : reports) out.push_back(static_cast<uint32_t>(r.status));
  return out;
}

// Mirrors the record array that zanka_UnpackListFile returns: path, size, flag, digest type,
// digest text.
ScriptValue Record(std::u16string path, uint32_t size, uint32_t flag, int32_t type, std::u16string digest) {
  return ScriptValue::Array({Text(std::move(path)), ScriptValue::UInt32(size), ScriptValue::UInt32(flag), Int(type),
                             Text(std::move(digest))});
}

// A list in the text form beside the files it names: one as listed, one of
// another size, one of another digest, one missing and one that lies outside
// the list's folder.
class ListFiles : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "list");
    // Every record lists the same digest and size 5. The function reports each one with a leading
    // backslash on its path, flag 0 and digest type 1.
    WriteText(dir.path() / "list/files.txt",
              std::string("[AutoCheck]\n") + "\"same.txt\" " + kHelloMd5 + " 5 1\n\"size.txt\" " + kHelloMd5 +
                  " 5 1\n\"digest.txt\" " + kHelloMd5 + " 5 1\n\"Missing.txt\" " + kHelloMd5 + " 5 1\n" +
                  "\"..\\outside.txt\" " + kHelloMd5 + " 5 1\n");
    // same.txt matches its record. size.txt is one byte longer. digest.txt has the right size but
    // other content. Missing.txt is never written.
    WriteText(dir.path() / "list/same.txt", "hello");
    WriteText(dir.path() / "list/size.txt", "hello!");
    WriteText(dir.path() / "list/digest.txt", "world");
    // outside.txt exists but lies one folder above the list, so the walk must not reach it through
    // "..\outside.txt".
    WriteText(dir.path() / "outside.txt", "hello");
  }
  // Walks the list with a page callback that answers every report with
  // answer(report); gives the reports the page saw.
  std::vector<Report> Walk(std::u16string options, std::function<int32_t(const Report&)> answer) {
    // ReportOf turns each page call into a Report before answer sees it.
    h.page().SetResponder([answer](const FakePagePort::Call& call) {
      return PageAnswer{PageAnswer::Integer, answer(*page_calls::ReportOf(call))};
    });
    // With a callback, the function returns true at once and the walk runs on a worker.
    EXPECT_EQ(h.Value(u"zanka_EnumListFile", {Text(list), Text(std::move(options)), Function(3)}),
              ScriptValue::Bool(true));
    // Returns every report up to and including the final one.
    return page_calls::WaitForFinal(h.page());
  }

  testing_support::TempDir dir;
  const std::u16string list = dir.Wide("list/files.txt");
  Harness h;
};

TEST_F(ListFiles, UnpackListFileRecords) {
  const ScriptValue hello = Record(u"\\same.txt", 5, 0, 1, Utf8ToWide("5D41402ABC4B2A76B9719D911017C592"));
  // Lookup ignores letter case and surrounding blanks, so " \SAME.TXT\t" finds \same.txt.
  EXPECT_EQ(h.Value(u"zanka_UnpackListFile", {Text(list), Text(u" \\SAME.TXT\t")}), ScriptValue::Array({hello}));
  const ScriptValue all = h.Value(u"zanka_UnpackListFile", {Text(list), Text(u"   ")});
  ASSERT_EQ(all.Elements().size(), 5u);
  // Records come back in the list's own order, not the line order of the file: the outside path is
  // first and same.txt fourth.
  EXPECT_EQ(all.Elements()[0].Elements()[0], Text(u"\\..\\outside.txt"));
  EXPECT_EQ(all.Elements()[3], hello);
  // A non-text second argument, or none at all, gives every record.
  EXPECT_EQ(h.Value(u"zanka_UnpackListFile", {Text(list), Int(4)}), all);
  EXPECT_EQ(h.Value(u"zanka_UnpackListFile", {Text(list)}), all);
  // An unknown path, a null list path, a file that does not exist and a file that is no list each
  // give undefined.
  EXPECT_EQ(h.Value(u"zanka_UnpackListFile", {Text(list), Text(u"\\none.txt")}), ScriptValue());
  EXPECT_EQ(h.Value(u"zanka_UnpackListFile", {Null()}), ScriptValue());
  EXPECT_EQ(h.Value(u"zanka_UnpackListFile", {Text(dir.Wide("list/none"))}), ScriptValue());
  EXPECT_EQ(h.Value(u"zanka_UnpackListFile", {Text(dir.Wide("list/same.txt"))}), ScriptValue());
  // With no arguments at all, the call is not handled.
  EXPECT_FALSE(h.Call(u"zanka_UnpackListFile", {}).handled);

  // The binary form, with its flags and SHA-256 digests.
  ASSERT_EQ(testing_support::RunPythonFile(
                "tests/listfile/build_listfile.py",
                {dir.Narrow("binary.lst"),
                 R"({"root": {"name": "", "files": [], "folders": [{"name": "data", "folders": [],
                     "files": [{"name": "x.bin", "size": 3, "flag": 9, "content": "abc"}]}]}})"}),
            0);
  // In the binary form the digest type is 0 and the digest is SHA-256 text; folder names also
  // match without case.
  EXPECT_EQ(h.Value(u"zanka_UnpackListFile", {Text(dir.Wide("binary.lst")), Text(u"\\DATA\\x.bin")}),
            ScriptValue::Array({Record(u"\\data\\x.bin", 3, 9, 0,
                                       u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD")}));
}

TEST_F(ListFiles, WalkChecksTheFilesBelowTheListsFolder) {
  std::map<std::u16string, int> sizeQuestions;
  // Both options are given, so sizes and digests are both checked.
  const std::vector<Report> reports = Walk(u"VerifyFile,VerifyStrictMode", [&](const Report& r) {
    // The size question about size.txt is answered "check again" once.
    if (r.status == 0x10000002 && r.subject.starts_with(u"\\size.txt\n")) return ++sizeQuestions[r.subject] == 1 ? 2 : 0;
    return 0;
  });
  // The records run outside, digest, Missing, same, size. For outside: a progress report, then
  // 0x10000001 because its path leads out; answer 0 goes on with size 0xFFFFFFFF, so 0x10000002
  // follows. For digest: progress, then 0x10000003. Missing and same give progress only, since one
  // does not exist and one matches. For size: progress, then 0x10000002 answered 2, asked again
  // and answered 0. The final report comes last.
  EXPECT_EQ(Statuses(reports), (std::vector<uint32_t>{0, 0x10000001, 0x10000002, 0, 0x10000003, 0, 0, 0, 0x10000002,
                                                      0x10000002, 0x20000000}));
  ASSERT_EQ(reports.size(), 11u);
  EXPECT_EQ(reports[0].subject, Utf8ToWide(std::string("\\..\\outside.txt\n5\n0\n1\n") + "5D41402ABC4B2A76B9719D911017C592"));
  EXPECT_EQ(reports[0].operation, u"EnumListFile");
  EXPECT_EQ(reports[0].target, list);
  // Reports from the walk carry index -1.
  EXPECT_EQ(reports[0].index, -1);
  // reports[4] is the question about digest.txt, the second record of five.
  EXPECT_EQ(reports[4].done, 2);
  EXPECT_EQ(reports[4].total, 5);
  EXPECT_EQ(reports.back().subject, u"");
  EXPECT_EQ(reports.back().target, list);
  // A question carries its record's subject as the progress report does;
  // why, or what was found (6 bytes, the digest of "world"), follows the
  // record.
  EXPECT_EQ(ReasonsInEnglish(reports[1].reason), u"its path leads out of the list's folder");
  EXPECT_EQ(reports[1].subject, reports[0].subject);
  // Answering 0 to the open question checks the file as size 0xFFFFFFFF, which then appears as the
  // extra of the size question.
  EXPECT_EQ(reports[2].extras, std::vector<ScriptValue>{ScriptValue::UInt32(0xFFFFFFFFu)});  // went on unopened
  EXPECT_EQ(reports[4].subject, reports[3].subject);
  EXPECT_EQ(reports[3].subject, u"\\digest.txt\n5\n0\n1\n5D41402ABC4B2A76B9719D911017C592");
  // The digest question carries the digest computed from the file's content, written as the record
  // writes its MD5.
  EXPECT_EQ(reports[4].extras, std::vector<ScriptValue>{Text(u"7D793037A0760186574B0282F2F435E7")});
  EXPECT_EQ(reports[8].subject, reports[7].subject);
  EXPECT_EQ(reports[8].subject, u"\\size.txt\n5\n0\n1\n5D41402ABC4B2A76B9719D911017C592");
  // The repeated size question keeps the subject, carries the found size 6, and has no reason.
  EXPECT_EQ(reports[8].extras, std::vector<ScriptValue>{ScriptValue::UInt32(6)});
  EXPECT_EQ(reports[8].reason, u"");
}

TEST_F(ListFiles, WalkWithoutChecksOrWithoutPage) {
  // VerifyStrictMode without VerifyFile checks nothing: five progress reports, then the final one.
  EXPECT_EQ(Statuses(Walk(u"VerifyStrictMode", [](const Report&) { return 0; })),
            (std::vector<uint32_t>{0, 0, 0, 0, 0, 0x20000000}));
  // Without a page every question goes on to the next file.
  EXPECT_EQ(h.Value(u"zanka_EnumListFile", {Text(list), Text(u"VerifyFile"), Int(0)}), Int(0));
  EXPECT_EQ(h.Value(u"zanka_EnumListFile", {Text(dir.Wide("none.txt")), Null(), Null()}), Int(1));
  EXPECT_EQ(h.Value(u"zanka_EnumListFile", {Text(dir.Wide("list/same.txt")), Text(u""), Null()}), Int(2));
  // A list path that is not text gives false; a missing callback argument leaves the call
  // unhandled.
  EXPECT_EQ(h.Value(u"zanka_EnumListFile", {Int(0), Text(u""), Null()}), ScriptValue::Bool(false));
  EXPECT_FALSE(h.Call(u"zanka_EnumListFile", {Text(list), Text(u"")}).handled);
}

TEST_F(ListFiles, WalkStopsWhenThePageSaysSo) {
  // The first record is answered 1, which skips its checks. The second is answered -1, so the
  // final status carries exit code 3.
  const std::vector<Report> reports = Walk(u"VerifyFile", [](const Report& r) { return r.done == 2 ? -1 : 1; });
  EXPECT_EQ(Statuses(reports), (std::vector<uint32_t>{0, 0, 0x20000003}));
}

// Entries unpacked from plain and packed archives into files.
class UnpackFromFile : public testing::Test {
 protected:
  testing_support::TempDir dir;
  Harness h;
  // A fixture archive with plain entry names, used as the source in every test below.
  const std::u16string plain = formats_testing::Fixtures::WidePath("plain_names.vro");
};

TEST_F(UnpackFromFile, UnpacksPlainAndPackedArchives) {
  // Builds a packed file whose content is the thirteen.vro fixture, cut into chunks of 1000 with
  // the listed methods.
  ASSERT_EQ(testing_support::RunPythonFile(
                "tests/packed/build_packed.py",
                {dir.Narrow("thirteen.spk"),
                 "{\"content\": \"" + formats_testing::Fixtures::Path("thirteen.vro").string() +
                     "\", \"chunk\": 1000, \"methods\": [1, 0]}"}),
            0);
  // Each source line is "archive|entry", and the n-th target line receives the n-th source's
  // entry.
  const std::u16string sources = plain + u"|Sound\\b.wav\n" + dir.Wide("thirteen.spk") + u"|e3.txt";
  const std::u16string targets = dir.Wide("b.wav") + u"\n" + dir.Wide("e3.txt");
  // Without a callback the call returns the exit code, here 0.
  EXPECT_EQ(h.Value(u"zanka_TryUnpackFromFile", {Text(sources), Text(targets)}), Int(0));
  const std::string riff = std::string("RIFF") + std::string("\x04\0\0\0", 4) + "WAVE";
  EXPECT_EQ(ReadFileBytes(dir.path() / "b.wav"), std::vector<uint8_t>(riff.begin(), riff.end()));
  const std::string entry = "entry 3";
  EXPECT_EQ(ReadFileBytes(dir.path() / "e3.txt"), std::vector<uint8_t>(entry.begin(), entry.end()));

  // Two sources with only one target give 1 and write nothing.
  EXPECT_EQ(h.Value(u"zanka_TryUnpackFromFile", {Text(sources), Text(dir.Wide("only_one"))}), Int(1));
  EXPECT_FALSE(fs::exists(dir.path() / "only_one"));
  // Empty source and target lists give 0; a null target list gives false.
  EXPECT_EQ(h.Value(u"zanka_TryUnpackFromFile", {Text(u""), Text(u"")}), Int(0));
  EXPECT_EQ(h.Value(u"zanka_TryUnpackFromFile", {Text(sources), Null()}), ScriptValue::Bool(false));
}

TEST_F(UnpackFromFile, AFailedUnpackLeavesTheTargetAsItWas) {
  WriteText(dir.path() / "keep.txt", "the user's file");
  const std::u16string sources = plain + u"|missing.bin\n" + plain + u"|Dup.txt";
  const std::u16string targets = dir.Wide("keep.txt") + u"\n" + dir.Wide("dup.txt");
  // missing.bin cannot be unpacked. The call ends with 3, keep.txt keeps its bytes and dup.txt is
  // never created.
  EXPECT_EQ(h.Value(u"zanka_TryUnpackFromFile", {Text(sources), Text(targets)}), Int(3));
  const std::string kept = "the user's file";
  EXPECT_EQ(ReadFileBytes(dir.path() / "keep.txt"), std::vector<uint8_t>(kept.begin(), kept.end()));
  EXPECT_FALSE(fs::exists(dir.path() / "dup.txt"));
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(UnpackFromFile, TargetsThatCannotBeWritten) {
  // An open archive is not written over; a missing folder is asked about
  // before anything is unpacked.
  fs::copy_file(formats_testing::Fixtures::Path("thirteen.vro"), dir.path() / "open.vro");
  // Parsing the copy makes it an open archive.
  ASSERT_EQ(h.Value(u"zanka_ParseFile", {Text(dir.Wide("open.vro"))}), Int(1));
  const std::vector<uint8_t> before = ReadFileBytes(dir.path() / "open.vro");
  // Writing over the open archive gives 2 and leaves its bytes unchanged.
  EXPECT_EQ(h.Value(u"zanka_TryUnpackFromFile", {Text(plain + u"|Dup.txt"), Text(dir.Wide("open.vro"))}), Int(2));
  EXPECT_EQ(ReadFileBytes(dir.path() / "open.vro"), before);

  h.page().SetResponder([](const FakePagePort::Call& call) {
    // Answers 1 to each 0x10000002 question and 0 to everything else.
    return PageAnswer{PageAnswer::Integer, call.args[1].ToInt32() == 0x10000002 ? 1 : 0};
  });
  EXPECT_EQ(h.Value(u"zanka_TryUnpackFromFile",
                    {Text(plain + u"|Dup.txt\n" + plain + u"|dup.TXT"),
                     Text(dir.Wide("no/such/folder/a.txt") + u"\n" + dir.Wide("open.vro")), Function(4)}),
            ScriptValue::Bool(true));
  const std::vector<Report> reports = page_calls::WaitForFinal(h.page());
  // Each pair gives a progress report and then a 0x10000002 question: one for the missing folder,
  // one for the open archive. Both are answered 1, so neither target is touched.
  EXPECT_EQ(Statuses(reports), (std::vector<uint32_t>{0, 0x10000002, 0, 0x10000002, 0x20000000}));
  EXPECT_EQ(reports[1].target, dir.Wide("no/such/folder/a.txt"));
  EXPECT_EQ(reports.back().target, dir.Wide("open.vro"));
  // The missing folder is not created.
  EXPECT_FALSE(fs::exists(dir.path() / "no"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "open.vro"), before);
}

TEST_F(UnpackFromFile, QuestionsSayWhy) {
  WriteText(dir.path() / "random.bin", std::string(300, '\x5a'));
  // Every question is answered "skip this pair".
  h.page().SetResponder([](const FakePagePort::Call& call) {
    // Answers 1 to any report whose status has the 0x10000000 question bit set.
    return PageAnswer{PageAnswer::Integer, (call.args[1].ToUint32() & 0x10000000u) != 0 ? 1 : 0};
  });
  const std::u16string sources =
      plain + u"|missing.bin\n" + dir.Wide("random.bin") + u"|x.img\n" + plain + u"|Dup.txt\n" + plain + u"|Dup.txt";
  const std::u16string targets = dir.Wide("a.bin") + u"\n" + dir.Wide("b.img") + u"\n" + dir.Wide("no/folder/c.txt") +
                                 u"\n" + dir.Wide("d.txt");
  EXPECT_EQ(h.Value(u"zanka_TryUnpackFromFile", {Text(sources), Text(targets), Function(2)}), ScriptValue::Bool(true));
  std::vector<Report> questions;
  for (const Report& report : page_calls::WaitForFinal(h.page())) {
    if (report.status & 0x10000000) questions.push_back(report);
  }
  // The missing entry and the unrecognised file are asked about with 0x10000003, and the target in
  // a missing folder with 0x10000002. The last pair raises no question.
  ASSERT_EQ(Statuses(questions), (std::vector<uint32_t>{0x10000003, 0x10000003, 0x10000002}));
  EXPECT_EQ(ReasonsInEnglish(questions[0].reason), u"no entry \"missing.bin\" in the archive");
  EXPECT_EQ(ReasonsInEnglish(questions[1].reason),
            u"it is neither a packed file, an archive nor a sprite file: it begins with no known magic");
  EXPECT_NE(ReasonsInEnglish(questions[2].reason).find(u"no such file or directory"), std::u16string::npos)
      << WideToUtf8(questions[2].reason);
  // Skipping earlier pairs does not stop the run, since the fourth pair still writes d.txt.
  EXPECT_TRUE(fs::exists(dir.path() / "d.txt"));
}

}  // namespace
