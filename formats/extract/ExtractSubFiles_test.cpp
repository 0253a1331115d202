/*
 * Checks Vro::ExtractSubFiles against fixture archives: entries come out byte for byte, output
 * names follow the option flags, names and links never lead outside the output folder, failures
 * leave no file and are asked about through the callback, and answers to reports skip, repeat or
 * stop. Each test opens an archive with OpenArchive, extracts into a fresh TempDir, then compares
 * the listing from Files and the bytes from ReadFileBytes. Recorder keeps every callback record
 * and answers questions with questionAnswer. Entries are named by path, or by position through
 * Position.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/reason/Reason.h"
#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/extract/testing/ExtractTestSupport.h"
#include "formats/options/ExtractOptions.h"
#include "formats/testing/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using extract_testing::Files;
using extract_testing::Fixtures;
using extract_testing::OpenArchive;
using extract_testing::Recorder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;
using VroFixtures = formats_testing::Fixtures;

// Names the entry at position i rather than by path: the \x0007 character followed by the decimal
// index, so Position(12) is \x0007 then "12". The tests that use it compare the result with the
// i-th manifest entry.
std::u16string Position(uint32_t i) { return u"\x0007" + Utf8ToWide(std::to_string(i)); }

TEST(ExtractSubFiles, EveryEntryOfTheBuilderArchivesIsByteIdentical) {
  // Each builder archive is checked whole. Every entry is extracted alone, by position and with no
  // options, so the output path names the file itself.
  for (const char* file : {"plain_names.vro", "encoded_names.vro", "thirteen.vro", "sprites.vro"}) {
    const std::vector<uint8_t> bytes = ReadFileBytes(VroFixtures::Path(file));
    auto archive = OpenArchive(VroFixtures::Path(file));
    ASSERT_TRUE(archive) << file;
    const auto& entries = VroFixtures::Get().File(file).entries;
    ASSERT_FALSE(entries.empty()) << file;
    TempDir out;
    for (uint32_t i = 0; i < entries.size(); ++i) {
      const formats_testing::ManifestLine& e = entries[i].line;
      const std::string name = std::to_string(i) + ".bin";
      EXPECT_TRUE(archive->ExtractSubFiles({Position(i)}, out.Wide(name), nullptr, {})) << file << " " << i;
      // A password-tagged entry still lets the call succeed but writes nothing, so the only check
      // is that no file appeared.
      if (e.Number("mask") & SUBFILE_PASSWORD) {
        EXPECT_FALSE(fs::exists(out.path() / name)) << file << " " << i;
        continue;
      }
      // The expected bytes are the raw slice of the archive file, from offset to offset + size in
      // the manifest, so extraction must copy the stored bytes unchanged.
      const auto begin = bytes.begin() + static_cast<ptrdiff_t>(e.Number("offset"));
      const std::vector<uint8_t> expected(begin, begin + static_cast<ptrdiff_t>(e.Number("size")));
      EXPECT_EQ(ReadFileBytes(out.path() / name), expected) << file << " " << i;
    }
  }
}

TEST(ExtractSubFiles, NamingRules) {
  const Fixtures& fx = Fixtures::Get();
  auto archive = OpenArchive(fx.extract / "sprite.vro");
  ASSERT_TRUE(archive);
  const std::vector<uint8_t> two = ReadFileBytes(fx.extract / "raw_two.bin");
  struct Case {
    uint32_t flags;
    std::string file;
  };
  // With options, the output path "x" is a folder. VRONAMEDIR adds the archive's name without its
  // extension ("sprite/"). EXTRACTPATH keeps the entry's folders, and FILENAMEWITHFULLPATH joins
  // them with a dot; when both are set, the folders win. IMGDIR changes nothing for this raw
  // entry.
  const std::vector<Case> cases = {
      {0, "two.bin"},
      {EXOPT_VRONAMEDIR, "sprite/two.bin"},
      {EXOPT_EXTRACTPATH, "raw/two.bin"},
      {EXOPT_FILENAMEWITHFULLPATH, "raw.two.bin"},
      {EXOPT_EXTRACTPATH | EXOPT_FILENAMEWITHFULLPATH | EXOPT_VRONAMEDIR, "sprite/raw/two.bin"},
      {EXOPT_IMGDIR, "two.bin"},
  };
  for (const Case& c : cases) {
    TempDir out;
    VRO_EXOPT options;
    options.flags = c.flags;
    ASSERT_TRUE(archive->ExtractSubFiles({u"raw/two.bin"}, out.Wide("x"), &options, {})) << c.file;
    // Exactly one file must appear beneath out, at the expected name.
    EXPECT_EQ(Files(out.path()), std::vector<std::string>{"x/" + c.file});
    EXPECT_EQ(ReadFileBytes(out.path() / "x" / c.file), two) << c.file;
  }
  // Without options, or with DIRECTFILEPATH, the output path is the file.
  TempDir out;
  // DIRECTFILEPATH overrides EXTRACTPATH here: a.dat is the file itself, with no raw folder. The
  // upper-case name shows that the entry is found regardless of case.
  VRO_EXOPT direct;
  direct.flags = EXOPT_DIRECTFILEPATH | EXOPT_EXTRACTPATH;
  ASSERT_TRUE(archive->ExtractSubFiles({u"RAW/TWO.BIN"}, out.Wide("a.dat"), &direct, {}));
  ASSERT_TRUE(archive->ExtractSubFiles({u"raw/two.bin"}, out.Wide("b.dat"), nullptr, {}));
  EXPECT_EQ(Files(out.path()), (std::vector<std::string>{"a.dat", "b.dat"}));
}

TEST(ExtractSubFiles, NamesFromTheArchiveNeverLeaveTheFolder) {
  const Fixtures& fx = Fixtures::Get();
  auto archive = OpenArchive(fx.extract / "sprite.vro");
  ASSERT_TRUE(archive);
  std::vector<std::u16string> names;
  archive->GetSubFileList(names);
  VRO_EXOPT options;
  options.flags = EXOPT_EXTRACTPATH;

  // Listing root rather than out makes Files below show anything written beside or above out.
  TempDir root;
  const fs::path out = root.path() / "out";
  // Without a callback the first refused name ends the call.
  EXPECT_FALSE(archive->ExtractSubFiles(names, Utf8ToWide(out.string()), &options, {}));
  // With one, each refused name is asked about and skipped.
  Recorder recorder;
  // Answer 1 skips each refused entry and goes on.
  recorder.questionAnswer = 1;
  EXPECT_TRUE(archive->ExtractSubFiles(names, Utf8ToWide(out.string()), &options, recorder.Callback()));
  // Only the three accepted names reach the disk. The five refused ones leave nothing anywhere
  // under root.
  EXPECT_EQ(Files(root.path()),
            (std::vector<std::string>{"out/raw/one.bin", "out/raw/two.bin", "out/sprite/char/a.img"}));
  EXPECT_EQ(recorder.Questions(), 5u);
  // Every record, report or question alike, carries the operation's name and the count of names
  // requested.
  for (const VRO_CALLBACK_PARAM& r : recorder.records) {
    EXPECT_EQ(r.operation, u"ExtractSubFiles");
    EXPECT_EQ(r.total, names.size());
  }
}

TEST(ExtractSubFiles, UnreadableEntriesLeaveNoFileAndReachTheCallback) {
  auto archive = OpenArchive(VroFixtures::Path("entry_past_end.vro"));
  ASSERT_TRUE(archive);
  TempDir out;
  VRO_EXOPT options;
  // A file already at outside.bin must survive the failure of the entry with the same name.
  WriteFileBytes(out.path() / "outside.bin", {'o', 'l', 'd'});
  const std::vector<std::u16string> names = {u"missing.bin", u"outside.bin", u"inside.bin", u"straddles.bin"};
  // With options, out.Wide("") is the folder itself. Without a callback, the first failing entry
  // ends the call.
  EXPECT_FALSE(archive->ExtractSubFiles(names, out.Wide(""), &options, {}));
  EXPECT_EQ(Files(out.path()), std::vector<std::string>{"outside.bin"});

  Recorder skip;
  skip.questionAnswer = 1;
  uint32_t written = 0;
  // written counts only the files this call put in place.
  EXPECT_TRUE(archive->ExtractSubFiles(names, out.Wide(""), &options, skip.Callback(), &written));
  EXPECT_EQ(Files(out.path()), (std::vector<std::string>{"inside.bin", "outside.bin"}));
  EXPECT_EQ(written, 1u);  // inside.bin; outside.bin is the file that was there
  EXPECT_EQ(ReadFileBytes(out.path() / "outside.bin"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Reports for the three entries found (the missing name is skipped
  // silently, yet counted), a question after each of the two that fail:
  // their bytes are missing, which a question of its own says, with where.
  ASSERT_EQ(skip.records.size(), 5u);
  // done already counts the missing name, so outside.bin is reported as the second of four.
  EXPECT_EQ(skip.records[0].subject, u"outside.bin");
  EXPECT_EQ(skip.records[0].done, 2u);
  EXPECT_EQ(skip.records[0].total, 4u);
  EXPECT_EQ(skip.records[1].status, VRO_STATUS_QUESTION_2);
  EXPECT_EQ(skip.records[1].target, out.Wide("outside.bin"));
  EXPECT_NE(skip.records[1].reason.find("lies past the end of the archive"), std::string::npos) << skip.records[1].reason;
  // The last record is the question for the second failing entry. inside.bin's report falls
  // between them and asks nothing.
  EXPECT_EQ(skip.records[4].status, VRO_STATUS_QUESTION_2);

  // Any other answer stops.
  Recorder stop;
  // Answer 0 is neither skip nor retry, so the first question ends the call with false.
  stop.questionAnswer = 0;
  EXPECT_FALSE(archive->ExtractSubFiles(names, out.Wide(""), &options, stop.Callback()));
}

// An archive that cannot be read at all is asked about as a failed entry
// (which may be tried again), not as one whose bytes lie past its end.
TEST(ExtractSubFiles, AnUnreadableArchiveIsNoEntryPastItsEnd) {
  // The test works on a copy because the file is removed below.
  TempDir dir;
  fs::copy_file(VroFixtures::Path("plain_names.vro"), dir.path() / "a.vro");
  // Parsing reads through this stream. Closing the stream and then removing the file leaves the
  // archive parsed but with nothing to read.
  auto stream = std::make_shared<KaIFileStream>(dir.Wide("a.vro"), kStreamShareRead | kStreamShareWrite);
  Vro vro;
  ASSERT_TRUE(vro.AttachStream(stream) && vro.Parse()) << vro.LastError();
  ASSERT_TRUE(stream->Close());
  fs::remove(dir.path() / "a.vro");
  Recorder skip;
  skip.questionAnswer = 1;
  // Answer 1 skips the entry, so the call still returns true. The two records are the entry's
  // report and its question.
  EXPECT_TRUE(vro.ExtractSubFiles({Position(0)}, dir.Wide("one.bin"), nullptr, skip.Callback()));
  ASSERT_EQ(skip.records.size(), 2u);
  EXPECT_EQ(skip.records[1].status, VRO_STATUS_QUESTION_1);
  EXPECT_EQ(ReasonsInEnglish(skip.records[1].reason), "the archive cannot be read");
}

TEST(ExtractSubFiles, AFileThatCannotBeWrittenIsAskedAbout) {
  auto archive = OpenArchive(Fixtures::Get().extract / "sprite.vro");
  ASSERT_TRUE(archive);
  const std::vector<std::u16string> names = {u"raw/one.bin", u"raw/two.bin", u"sprite/char/a.img"};
  VRO_EXOPT options;
  options.flags = EXOPT_EXTRACTPATH;
  TempDir out;
  // A folder that is not empty sits where raw/two.bin's file would go, so that output fails
  // however often it is tried.
  fs::create_directories(out.path() / "raw/two.bin/inside");  // a folder where the file would go
  EXPECT_FALSE(archive->ExtractSubFiles(names, out.Wide(""), &options, {}));

  Recorder r;
  int questions = 0;
  VroCallback callback = [&](VRO_CALLBACK_PARAM& p) {
    r.Callback()(p);
    // The first question is answered 2, retry. The retry fails again against the same folder and
    // brings a second question, answered 1, skip.
    if (IsVroQuestion(p.status)) p.answer = ++questions == 1 ? 2 : 1;  // try again, then skip
  };
  EXPECT_TRUE(archive->ExtractSubFiles(names, out.Wide(""), &options, callback));
  ASSERT_EQ(r.Questions(), 2u);
  for (const VRO_CALLBACK_PARAM& p : r.records) {
    if (!IsVroQuestion(p.status)) continue;
    EXPECT_EQ(p.subject, u"raw/two.bin");
    // Both questions name the second of three entries with the same target, so a retry asks again
    // about the same entry rather than moving on.
    EXPECT_EQ(p.done, 2u);
    EXPECT_EQ(p.target, out.Wide("raw/two.bin"));
  }
  // The entries before and after the blocked one are still written.
  EXPECT_EQ(Files(out.path()), (std::vector<std::string>{"raw/one.bin", "sprite/char/a.img"}));
  EXPECT_EQ(ReadFileBytes(out.path() / "raw/one.bin"), ReadFileBytes(Fixtures::Get().extract / "raw_one.bin"));
}

TEST(ExtractSubFiles, TheLastEntryForAPathWins) {
  auto archive = OpenArchive(VroFixtures::Path("plain_names.vro"));
  ASSERT_TRUE(archive);
  TempDir out;
  // Entries 6 and 7 are "Dup.txt" and "dup.TXT", copied in parallel.
  std::vector<std::u16string> names;
  // The twenty names alternate between 6 and 7 and end with 7 (at i = 19). So "second", from entry
  // 7, must win over copies of entry 6 that may finish later.
  for (int i = 0; i < 20; ++i) names.push_back(Position(6 + i % 2));
  ASSERT_TRUE(archive->ExtractSubFiles(names, out.Wide("dup"), nullptr, {}));
  EXPECT_EQ(ReadFileBytes(out.path() / "dup"), (std::vector<uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'}));
}

// A file that extraction replaces keeps its permission bits, even without
// its owner's write bit, and (as root) its owner.
TEST(ExtractSubFiles, AReplacedFileKeepsItsModeAndOwner) {
  auto archive = OpenArchive(VroFixtures::Path("plain_names.vro"));
  ASSERT_TRUE(archive);
  // The owner is checked only as root, since only root can give the file to another user.
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  // The first mode has no write bit for anyone; the second gives the owner every bit.
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::group_read, fs::perms::owner_all}) {
    TempDir out;
    WriteFileBytes(out.path() / "old.bin", {'o', 'l', 'd'});
    fs::permissions(out.path() / "old.bin", mode);
    if (root) {
      ASSERT_EQ(::chown((out.path() / "old.bin").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_TRUE(archive->ExtractSubFiles({Position(0)}, out.Wide("old.bin"), nullptr, {}));
    // Entry 0's bytes replace the old content, while the mode, and the owner as root, stay.
    EXPECT_NE(ReadFileBytes(out.path() / "old.bin"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(fs::status(out.path() / "old.bin").permissions(), mode);
    struct stat st {};
    ASSERT_EQ(::stat((out.path() / "old.bin").c_str(), &st), 0);
    if (root) {
      EXPECT_EQ(st.st_uid, kNobody);
    }
  }
}

TEST(ExtractSubFiles, ProgressAnswers) {
  const Fixtures& fx = Fixtures::Get();
  auto archive = OpenArchive(fx.extract / "sprite.vro");
  ASSERT_TRUE(archive);
  const std::vector<std::u16string> names = {u"raw/one.bin", u"raw/two.bin"};
  VRO_EXOPT options;
  {
    TempDir out;
    Recorder r;
    r.progressAnswers = {2, 2, 0, 1};  // repeat twice, go on; skip the second
    EXPECT_TRUE(archive->ExtractSubFiles(names, out.Wide(""), &options, r.Callback()));
    // There are four records: one.bin is reported three times (two repeats, then go on) and
    // raw/two.bin once, skipped before its file is written.
    EXPECT_EQ(r.records.size(), 4u);
    EXPECT_EQ(Files(out.path()), std::vector<std::string>{"one.bin"});
  }
  {
    TempDir out;
    Recorder r;
    // 0 goes on after one.bin; -1 at raw/two.bin's report stops the call, which then returns
    // false.
    r.progressAnswers = {0, -1};
    EXPECT_FALSE(archive->ExtractSubFiles(names, out.Wide(""), &options, r.Callback()));
    // one.bin is there only when its copy was in place before the answer.
    const std::vector<std::string> files = Files(out.path());
    EXPECT_TRUE(files.empty() || files == std::vector<std::string>{"one.bin"});
  }
}

// After the answer "stop", no further file appears: not even those of the
// copies already under way. The files put in place before it are counted.
TEST(ExtractSubFiles, NoFileAppearsAfterTheAnswerStop) {
  auto archive = OpenArchive(VroFixtures::Path("n4999.vro"));  // entries "e0", "e1", ...
  ASSERT_TRUE(archive);
  std::vector<std::u16string> names;
  // 400 names give the copies time to be under way together when the stop comes.
  for (uint32_t i = 0; i < 400; ++i) names.push_back(Position(i));
  VRO_EXOPT options;
  for (const uint32_t stopAt : {2u, 40u, 300u}) {
    TempDir out;
    std::vector<std::string> atStop;
    VroCallback callback = [&](VRO_CALLBACK_PARAM& p) {
      // Reports before done reaches stopAt pass untouched. A later report snapshots the folder and
      // answers -1, stop.
      if (p.done < stopAt) return;
      atStop = Files(out.path());
      p.answer = -1;
    };
    uint32_t written = 0;
    EXPECT_FALSE(archive->ExtractSubFiles(names, out.Wide(""), &options, callback, &written));
    // The snapshot may hold .tmp files of copies still being written; those are not expected to
    // remain after the stop.
    std::erase_if(atStop, [](const std::string& f) { return f.ends_with(".tmp"); });
    EXPECT_EQ(Files(out.path()), atStop) << "stopped at " << stopAt;
    // written must equal the files that were in place when stop was answered.
    EXPECT_EQ(written, atStop.size()) << "stopped at " << stopAt;
  }
}

// A folder link already in the output folder (out/raw -> elsewhere) is
// never followed: the entries beneath it are refused, whether they are
// copied one by one or several at once, and nothing reaches elsewhere. A
// link where a file goes is replaced by the file.
TEST(ExtractSubFiles, LinksInTheOutputFolderAreNeverFollowed) {
  const Fixtures& fx = Fixtures::Get();
  auto archive = OpenArchive(fx.extract / "sprite.vro");
  ASSERT_TRUE(archive);
  VRO_EXOPT options;
  options.flags = EXOPT_EXTRACTPATH;
  for (const std::vector<std::u16string>& names :
       {std::vector<std::u16string>{u"raw/two.bin"}, {u"raw/one.bin", u"raw/two.bin", u"sprite/char/a.img"}}) {
    TempDir root;
    fs::create_directories(root.path() / "out/sprite/char");
    fs::create_directories(root.path() / "elsewhere");
    // If the link at out/raw were followed, raw/one.bin and raw/two.bin would land in elsewhere.
    // The place for a.img holds a file link to elsewhere/kept.
    fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "out/raw");
    WriteFileBytes(root.path() / "elsewhere/kept", {'k', 'e', 'e', 'p'});
    fs::create_symlink(root.path() / "elsewhere/kept", root.path() / "out/sprite/char/a.img");
    const std::u16string out = Utf8ToWide((root.path() / "out").string());

    EXPECT_FALSE(archive->ExtractSubFiles(names, out, &options, {}));
    // Without a callback the first refused entry ends the call, and LastError names the link.
    EXPECT_NE(archive->LastError().find("symbolic link"), std::string::npos) << archive->LastError();
    Recorder skip;
    skip.questionAnswer = 1;
    EXPECT_TRUE(archive->ExtractSubFiles(names, out, &options, skip.Callback()));
    // There is one question for each entry beneath out/raw: one for the single name, two for the
    // three. a.img asks nothing, since its link is simply replaced.
    EXPECT_EQ(skip.Questions(), names.size() == 1 ? 1u : 2u);
    EXPECT_EQ(Files(root.path() / "elsewhere"), std::vector<std::string>{"kept"});
    EXPECT_EQ(ReadFileBytes(root.path() / "elsewhere/kept"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // The single-name list never touches a.img, so the checks below apply only to the three-name
    // run.
    if (names.size() == 1) continue;
    EXPECT_FALSE(fs::is_symlink(root.path() / "out/sprite/char/a.img"));
    KaMemStream sprite;
    ASSERT_TRUE(archive->ReadSubFile(u"sprite/char/a.img", sprite));
    // The new a.img holds the entry's own bytes, read back through ReadSubFile.
    EXPECT_EQ(ReadFileBytes(root.path() / "out/sprite/char/a.img"),
              std::vector<uint8_t>(sprite.Data(), sprite.Data() + sprite.GetSize()));
  }
}

}  // namespace
