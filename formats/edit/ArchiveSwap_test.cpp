// Failures on the way from a rebuild to the swapped-in archive: whatever
// fails and whatever the page answers, the archive's path holds the old file
// byte for byte or the complete new one, the archive is open on it, and no
// temporary or backup file stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/reason/CommonReasons.h"
#include "common/reason/Reason.h"
#include "common/replace/FileSwap.h"
#include "common/replace/TempFile.h"
#include "common/stream/KaFileStreams.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/EditFiles.h"
#include "formats/edit/testing/EditTesting.h"
#include "formats/reason/FormatReasons.h"

namespace {

namespace fs = std::filesystem;
using edit_testing::FaultyStream;
using edit_testing::Listing;
using edit_testing::Sha256Of;
using testing_support::TempDir;

enum class Fault { kNone, kCreate, kCopy, kDataWrite, kIndexWrite, kSync, kInstall, kDamage };

// File operations that fail once, where the fault says.
class FaultyFiles : public EditFiles {
 public:
  Fault fault = Fault::kNone;

  bool CreateTemp(TempFile& temp, const std::u16string& target) override {
    if (!Take(Fault::kCreate)) return EditFiles::CreateTemp(temp, target);
    // The file is made and gone again at once, as if it could not be made.
    EditFiles::CreateTemp(temp, target);
    temp.Remove();
    return false;
  }
  ssize_t PWrite(int fd, const void* data, size_t size, off_t offset) override {
    // A disk that fills up half way through a write: half is written, the
    // rest fails.
    if (std::exchange(full_, false)) {
      errno = ENOSPC;
      return -1;
    }
    if ((offset == 0 && Take(Fault::kIndexWrite)) || (offset != 0 && Take(Fault::kDataWrite))) {
      full_ = true;
      return EditFiles::PWrite(fd, data, size / 2, offset);
    }
    return EditFiles::PWrite(fd, data, size, offset);
  }
  ssize_t CopyFileRange(int from, off_t* fromOffset, int to, off_t* toOffset, size_t size) override {
    if (Take(Fault::kCopy)) {
      errno = ENOSPC;
      return -1;
    }
    return EditFiles::CopyFileRange(from, fromOffset, to, toOffset, size);
  }
  int FSync(int fd) override {
    if (Take(Fault::kSync)) {
      errno = EIO;
      return -1;
    }
    return EditFiles::FSync(fd);
  }
  bool Install(FileSwap& swap) override {
    if (Take(Fault::kInstall)) return false;
    if (!EditFiles::Install(swap)) return false;
    // The new file is damaged after it took the archive's place.
    if (Take(Fault::kDamage)) fs::resize_file(damaged, 100);
    return true;
  }
  fs::path damaged;

 private:
  bool Take(Fault f) {
    if (fault != f) return false;
    fault = Fault::kNone;
    return true;
  }
  bool full_ = false;
};

constexpr const char* kRecipe = R"({"digest": true, "items": [
    {"name": "a.bin", "text": "alpha alpha alpha"}, {"name": "b.bin", "text": "bravo"},
    {"name": "c.bin", "text": "charlie charlie"}]})";

struct Archive {
  TempDir dir;
  fs::path path = dir.path() / "archive.vro";
  std::string oldSha, newSha;
  Vro vro;

  Archive() {
    // The archive, and what the edit makes of it without faults, made once.
    static const auto* const made = [] {
      TempDir scratch;
      const fs::path source = scratch.path() / "source.vro";
      edit_testing::BuildArchive(source, kRecipe);
      auto* out = new std::pair<std::vector<uint8_t>, std::string>(testing_support::ReadFileBytes(source), "");
      Vro other;
      EXPECT_TRUE(other.Open(Utf8ToWide(source.string())) && other.Parse());
      EXPECT_TRUE(other.ReplaceSubFileData(u"b.bin", Replacement(), {})) << other.LastError();
      out->second = Sha256Of(source);
      return out;
    }();
    testing_support::WriteFileBytes(path, made->first);
    oldSha = Sha256Of(path);
    newSha = made->second;
    EXPECT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse());
  }
  static std::shared_ptr<FaultyStream> Replacement() {
    return std::make_shared<FaultyStream>(std::string("BRAVO, new"));
  }

  // The archive's path holds the old or the new file whole, the archive is
  // open on it, and nothing else is left in the folder.
  void Expect(bool changed) {
    EXPECT_EQ(Sha256Of(path), changed ? newSha : oldSha);
    ASSERT_EQ(vro.subFiles().size(), 3u) << vro.LastError();
    KaMemStream b;
    ASSERT_TRUE(vro.ReadSubFile(u"b.bin", b));
    EXPECT_EQ(std::string(b.Data(), b.Data() + b.GetSize()), changed ? "BRAVO, new" : "bravo");
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"archive.vro"});
  }
};

// Replaces b.bin of s by replacement with fault met once, while another
// opener holds the archive (held) until page answers 2; page answers every
// report and question. The result of the edit.
bool EditWithFaults(Archive& s, Fault fault, bool held, std::shared_ptr<KaIStream> replacement,
                    const VroCallback& page) {
  FaultyFiles files;
  files.fault = fault;
  files.damaged = s.path;
  ScopedEditFiles scoped(files);
  std::optional<KaIFileStream> holder;
  if (held) {
    holder.emplace(Utf8ToWide(s.path.string()), kStreamShareRead);
    EXPECT_TRUE(holder->Open());
  }
  return s.vro.ReplaceSubFileData(u"b.bin", std::move(replacement), [&](VRO_CALLBACK_PARAM& p) {
    page(p);
    if (p.answer == kVroAnswerRetry) holder.reset();
  });
}

TEST(ArchiveSwap, FailuresWhileWriting) {
  for (Fault fault : {Fault::kCopy, Fault::kDataWrite, Fault::kIndexWrite, Fault::kSync}) {
    SCOPED_TRACE(static_cast<int>(fault));
    Archive s;
    FaultyFiles files;
    files.fault = fault;
    ScopedEditFiles scoped(files);
    EXPECT_FALSE(s.vro.ReplaceSubFileData(u"b.bin", Archive::Replacement(), {}));
    EXPECT_FALSE(s.vro.LastError().empty());
    EXPECT_EQ(files.fault, Fault::kNone);  // the fault was met
    s.Expect(false);
  }
}

// Every question and report of the rebuild and the swap, and every answer.
TEST(ArchiveSwap, EveryAnswer) {
  struct Case {
    const char* name;
    std::u16string operation;
    uint32_t status;             // of the report or question answered
    std::vector<int32_t> answers;
    bool result, changed;
    Fault fault = Fault::kNone;
    int streamFailures = 0;
    bool held = false;           // another opener holds the archive until the answer 2
  };
  const std::u16string rebuild = kVroOpReplaceSubFile, swap = kVroOpReplaceVroFile;
  constexpr uint32_t kReport = VRO_STATUS_PROGRESS, kQ1 = VRO_STATUS_QUESTION_1, kQ2 = VRO_STATUS_QUESTION_2,
                     kQ3 = VRO_STATUS_QUESTION_3;
  const std::vector<Case> cases = {
      {"rebuild report: go on", rebuild, kReport, {0, 0, 0}, true, true},
      {"rebuild report: 1 goes on", rebuild, kReport, {1, 1, 1}, true, true},
      {"rebuild report: repeat", rebuild, kReport, {2, 0, 0, 0}, true, true},
      {"rebuild report: stop", rebuild, kReport, {0, -1}, false, false},
      {"no temporary file: retry", rebuild, kQ1, {2}, true, true, Fault::kCreate},
      {"no temporary file: 0", rebuild, kQ1, {0}, false, false, Fault::kCreate},
      {"no temporary file: 1", rebuild, kQ1, {1}, false, false, Fault::kCreate},
      {"no temporary file: -1", rebuild, kQ1, {-1}, false, false, Fault::kCreate},
      {"stream does not open: retry", rebuild, kQ2, {2}, true, true, Fault::kNone, 1},
      {"stream does not open: 0", rebuild, kQ2, {0}, false, false, Fault::kNone, 1},
      {"stream does not open: 1", rebuild, kQ2, {1}, false, false, Fault::kNone, 1},
      {"stream does not open: -1", rebuild, kQ2, {-1}, false, false, Fault::kNone, 1},
      {"swap report: go on", swap, kReport, {0}, true, true},
      {"swap report: declined", swap, kReport, {1}, true, false},
      {"swap report: repeat", swap, kReport, {2, 0}, true, true},
      {"swap report: -1", swap, kReport, {-1}, false, false},
      {"swap report: 3", swap, kReport, {3}, false, false},
      {"archive held: retry", swap, kQ1, {2}, true, true, Fault::kNone, 0, true},
      {"archive held: 0", swap, kQ1, {0}, false, false, Fault::kNone, 0, true},
      {"archive held: 1", swap, kQ1, {1}, false, false, Fault::kNone, 0, true},
      {"archive held: -1", swap, kQ1, {-1}, false, false, Fault::kNone, 0, true},
      {"swap fails: retry", swap, kQ2, {2}, true, true, Fault::kInstall},
      {"swap fails: 0", swap, kQ2, {0}, false, false, Fault::kInstall},
      {"swap fails: 1", swap, kQ2, {1}, false, false, Fault::kInstall},
      {"swap fails: -1", swap, kQ2, {-1}, false, false, Fault::kInstall},
      {"new file damaged: retry, then give up", swap, kQ3, {2, -1}, false, false, Fault::kDamage},
      {"new file damaged: 0", swap, kQ3, {0}, false, false, Fault::kDamage},
      {"new file damaged: 1", swap, kQ3, {1}, false, false, Fault::kDamage},
      {"new file damaged: -1", swap, kQ3, {-1}, false, false, Fault::kDamage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Archive s;
    size_t next = 0;
    std::vector<uint32_t> asked;
    auto replacement = Archive::Replacement();
    replacement->openFailures = c.streamFailures;
    EXPECT_EQ(EditWithFaults(s, c.fault, c.held, replacement,
                             [&](VRO_CALLBACK_PARAM& p) {
                               if (IsVroQuestion(p.status)) asked.push_back(p.status);
                               if (p.operation != c.operation || p.status != c.status) return;  // presets stand
                               p.answer = next < c.answers.size() ? c.answers[next++] : -1;
                             }),
              c.result)
        << s.vro.LastError();
    if (!c.result) {
      EXPECT_FALSE(s.vro.LastError().empty());
    }
    EXPECT_EQ(next, c.answers.size());  // asked as often as expected
    if (c.status != kReport) {
      EXPECT_EQ(asked, std::vector<uint32_t>(c.answers.size(), c.status));
    }
    s.Expect(c.changed);
  }
}

// Each question of the rebuild and the swap says why its step failed, as
// the reason after its record.
TEST(ArchiveSwap, QuestionsSayWhy) {
  struct Case {
    const char* name;
    uint32_t status;
    const ReasonCode& why;
    Fault fault = Fault::kNone;
    bool held = false;         // another opener holds the archive
    bool missing = false;      // the replacement is a file that is not there
    int streamFailures = 0;
  };
  const Case cases[] = {
      {"no temporary file", VRO_STATUS_QUESTION_1, reasons::kCannotCreateNewArchive, Fault::kCreate},
      {"stream does not open", VRO_STATUS_QUESTION_2, reasons::kReplacementCannotBeOpened, Fault::kNone, false, false, 1},
      {"replacement file missing", VRO_STATUS_QUESTION_2, reasons::kFileCannotOpen, Fault::kNone, false, true},
      {"archive held", VRO_STATUS_QUESTION_1, reasons::kFileInUse, Fault::kNone, true},
      {"swap fails", VRO_STATUS_QUESTION_2, reasons::kNewFileNotInPlace, Fault::kInstall},
      {"new file damaged", VRO_STATUS_QUESTION_3, reasons::kIndexCutShort, Fault::kDamage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Archive s;
    std::shared_ptr<KaIStream> replacement;
    if (c.missing) {
      replacement = std::make_shared<KaIFileStream>(Utf8ToWide((s.dir.path() / "missing.bin").string()));
    } else {
      auto faulty = Archive::Replacement();
      faulty->openFailures = c.streamFailures;
      replacement = faulty;
    }
    std::vector<std::string> reasons;
    EXPECT_FALSE(EditWithFaults(s, c.fault, c.held, replacement, [&](VRO_CALLBACK_PARAM& p) {
      if (IsVroQuestion(p.status)) reasons.push_back(p.reason);
    }));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_TRUE(IsReason(reasons[0], c.why)) << ReasonsInEnglish(reasons[0]);
    s.Expect(false);
  }
}

// The question about the temporary file names that file, not the archive.
TEST(ArchiveSwap, TheTemporaryFileQuestionNamesIt) {
  Archive s;
  FaultyFiles files;
  files.fault = Fault::kCreate;
  ScopedEditFiles scoped(files);
  std::vector<std::string> asked;
  const VroCallback callback = [&](VRO_CALLBACK_PARAM& p) {
    if (p.status != VRO_STATUS_QUESTION_1) return;
    asked.push_back(WideToUtf8(p.target));
    p.answer = kVroAnswerRetry;
  };
  EXPECT_TRUE(s.vro.ReplaceSubFileData(u"b.bin", Archive::Replacement(), callback)) << s.vro.LastError();
  ASSERT_EQ(asked.size(), 1u);
  const fs::path tried(asked[0]);
  EXPECT_EQ(tried.parent_path(), s.dir.path());
  EXPECT_TRUE(tried.filename().string().starts_with(".archive.vro.")) << tried;
  EXPECT_TRUE(tried.filename().string().ends_with(".tmp")) << tried;
  s.Expect(true);
}

// What the progress reports of a rebuild carry.
TEST(ArchiveSwap, Reports) {
  Archive s;
  std::vector<std::string> seen;
  ASSERT_TRUE(s.vro.ReplaceSubFile({u"c.bin", u"\a1"}, {nullptr, Archive::Replacement()}, [&](VRO_CALLBACK_PARAM& p) {
    const bool temporary = p.target.find(u".tmp") != std::u16string::npos;
    seen.push_back(WideToUtf8(p.operation) + " " + WideToUtf8(p.subject) + " " + std::to_string(p.index) + " " +
                   (temporary ? "<temporary>" : WideToUtf8(p.target)) + " " + std::to_string(p.done) + "/" +
                   std::to_string(p.total));
  }));
  const std::string path = s.path.string();
  EXPECT_EQ(seen, (std::vector<std::string>{"ReplaceSubFile a.bin -1 <temporary> 1/3", "ReplaceSubFile b.bin -1 1 2/3",
                                            "ReplaceVROFile  -1 " + path + " 1/1"}));
}

// A finished file handed over must parse before it takes the archive's
// place, and is gone afterwards either way.
TEST(ArchiveSwap, ReplaceVroFile) {
  Archive s;
  const fs::path temp = s.dir.path() / "new.tmp";
  testing_support::WriteFileBytes(temp, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'});
  EXPECT_FALSE(s.vro.ReplaceVROFile(Utf8ToWide(temp.string()), {}));
  EXPECT_NE(s.vro.LastError().find("does not read back"), std::string::npos) << s.vro.LastError();
  s.Expect(false);

  std::string error;
  ASSERT_TRUE(Vro::CreateVRO(Utf8ToWide(temp.string()), {u"only.img"}, &error)) << error;
  ASSERT_TRUE(s.vro.ReplaceVROFile(Utf8ToWide(temp.string()), {})) << s.vro.LastError();
  ASSERT_EQ(s.vro.subFiles().size(), 1u);
  EXPECT_EQ(s.vro.GetSubFileAt(0)->fullPath, u"only.img");
  EXPECT_EQ(Listing(s.dir.path()), std::set<std::string>{"archive.vro"});
}

// A real full disk: the file size limit stops the new archive part way, in
// a child process of its own.
TEST(ArchiveSwap, FileSizeLimit) {
  TempDir dir;
  const fs::path path = dir.path() / "archive.vro";
  edit_testing::BuildArchive(path, R"({"digest": true, "items": [{"name": "small", "text": "s"}, {"name": "big"}]})");
  {
    Vro vro;
    ASSERT_TRUE(vro.Open(Utf8ToWide(path.string())) && vro.Parse());
    ASSERT_TRUE(vro.ReplaceSubFileData(u"big", std::make_shared<FaultyStream>(std::string(1 << 20, 'x')), {}));
  }
  const std::string before = Sha256Of(path);
  // In a new entry's bytes, in the copy of a kept entry.
  for (const uint64_t limit : {uint64_t{2000}, uint64_t{600000}}) {
    SCOPED_TRACE(limit);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit cap{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &cap);
      Vro vro;
      if (!vro.Open(Utf8ToWide(path.string())) || !vro.Parse()) ::_exit(3);
      const auto bigger = std::make_shared<FaultyStream>(std::string(4000, 'n'));
      const bool replaced = vro.ReplaceSubFileData(u"small", bigger, {});
      ::_exit(replaced ? 0 : vro.subFiles().size() == 2 ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // refused, the archive open again
    EXPECT_EQ(Sha256Of(path), before);
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"archive.vro"});
  }
}

}  // namespace
