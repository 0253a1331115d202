#include "common/replace/FileSwap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/replace/ReplaceFileSafely.h"
#include "common/replace/ReplaceTestSupport.h"
#include "common/replace/TempFile.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/system/FileIdentity.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using replace_test::Bytes;
using replace_test::Listing;

struct Folder {
  TempDir dir;
  std::filesystem::path target = dir.path() / "archive.vro";
  std::filesystem::path replacement = dir.path() / "archive.new";
  Folder(bool withOld) {
    if (withOld) WriteFileBytes(target, Bytes("old"));
    WriteFileBytes(replacement, Bytes("new"));
  }
  FileSwap Swap() const { return FileSwap(Utf8ToWide(target.string()), Utf8ToWide(replacement.string())); }
};

TEST(FileSwap, ConfirmKeepsTheNewFile) {
  Folder f(true);
  FileSwap swap = f.Swap();
  ASSERT_TRUE(swap.Install()) << swap.LastError();
  EXPECT_EQ(ReadFileBytes(f.target), Bytes("new"));
  // Until confirmed, the old file waits under its backup name.
  const std::filesystem::path backup = WideToUtf8(swap.BackupPath());
  EXPECT_EQ(backup.parent_path(), f.dir.path());
  EXPECT_EQ(ReadFileBytes(backup), Bytes("old"));
  ASSERT_TRUE(swap.Confirm()) << swap.LastError();
  EXPECT_EQ(Listing(f.dir.path()), std::set<std::string>{"archive.vro"});
}

TEST(FileSwap, RestoreOrDestructionBringsTheOldFileBack) {
  for (const bool explicitRestore : {true, false}) {
    Folder f(true);
    {
      FileSwap swap = f.Swap();
      ASSERT_TRUE(swap.Install());
      if (explicitRestore) {
        EXPECT_TRUE(swap.Restore()) << swap.LastError();
      }
    }
    EXPECT_EQ(ReadFileBytes(f.target), Bytes("old"));
    EXPECT_EQ(Listing(f.dir.path()), std::set<std::string>{"archive.vro"});
  }
}

TEST(FileSwap, WithoutAnOldFile) {
  Folder f(false);
  FileSwap swap = f.Swap();
  ASSERT_TRUE(swap.Install());
  EXPECT_TRUE(swap.BackupPath().empty());
  EXPECT_EQ(ReadFileBytes(f.target), Bytes("new"));
  ASSERT_TRUE(swap.Restore());
  EXPECT_TRUE(Listing(f.dir.path()).empty());
}

TEST(FileSwap, FailedInstallChangesNothing) {
  Folder f(true);
  std::filesystem::remove(f.replacement);
  FileSwap swap = f.Swap();
  EXPECT_FALSE(swap.Install());
  EXPECT_NE(swap.LastError().find("cannot rename"), std::string::npos) << swap.LastError();
  EXPECT_EQ(ReadFileBytes(f.target), Bytes("old"));
  EXPECT_EQ(Listing(f.dir.path()), std::set<std::string>{"archive.vro"});
}

TEST(FileSwap, InstallRemovesDeadLeftoversAndNothingElse) {
  Folder f(true);
  const std::u16string target = Utf8ToWide(f.target.string());
  // A live replacement: its temporary file, and an installed swap whose
  // backup is still kept.
  TempFile live;
  ASSERT_TRUE(live.Create(target));
  FileSwap kept = f.Swap();
  ASSERT_TRUE(kept.Install());
  // What dead ones left, and names that only look alike.
  const std::vector<std::string> dead = {".archive.vro.k3j9x0aa.tmp", ".archive.vro.0000zzzz.bak"};
  const std::vector<std::string> others = {".archive.vro.k3j9x0a.tmp", ".archive.vro.K3J9X0AA.tmp",
                                           "archive.vro.k3j9x0aa.tmp", ".archive.vro.k3j9x0aa.tmp.1",
                                           ".other.vro.k3j9x0aa.tmp"};
  for (const auto& name : dead) WriteFileBytes(f.dir.path() / name, Bytes("dead"));
  for (const auto& name : others) WriteFileBytes(f.dir.path() / name, Bytes("other"));
  // A swap that died after it kept its backup and before the new file went
  // in: the backup is a second name of the file being replaced now.
  std::filesystem::create_hard_link(f.target, f.dir.path() / ".archive.vro.died2bak.bak");

  ASSERT_TRUE(ReplaceFileSafely(target, [](KaBaseFileStream& out, std::string&) { return out.Write("newest", 6); }));
  std::set<std::string> expected = {"archive.vro",
                                    std::filesystem::path(WideToUtf8(live.Path())).filename().string(),
                                    std::filesystem::path(WideToUtf8(kept.BackupPath())).filename().string()};
  expected.insert(others.begin(), others.end());
  EXPECT_EQ(Listing(f.dir.path()), expected);
  EXPECT_EQ(ReadFileBytes(WideToUtf8(kept.BackupPath())), Bytes("old"));
  EXPECT_TRUE(kept.Confirm());
}

TEST(FileSwap, KeepsDeadBackupsWhileTheTargetIsMissing) {
  Folder f(false);
  // A dead swap that had moved the old file aside and died before the new
  // one was in place: its backup is all that is left of the file.
  WriteFileBytes(f.dir.path() / ".archive.vro.aaaabbbb.bak", Bytes("only copy"));
  FileSwap swap = f.Swap();
  ASSERT_TRUE(swap.Install());
  ASSERT_TRUE(swap.Confirm());
  EXPECT_EQ(Listing(f.dir.path()), (std::set<std::string>{"archive.vro", ".archive.vro.aaaabbbb.bak"}));
}

// A swap during which another program is at work on the target, acting
// where the swap is between two steps; with names that can be exchanged or,
// as on file systems without that, not.
class RacedSwap : public FileSwap {
 public:
  RacedSwap(const Folder& f, bool exchange)
      : FileSwap(Utf8ToWide(f.target.string()), Utf8ToWide(f.replacement.string()),
                 IdentityOfEntry(Utf8ToWide(f.target.string()))),
        exchange_(exchange) {}
  using FileSwap::Step;
  Step when = Step::kInstallChecked;
  std::function<void()> act;
  // How many more exchanges succeed (the next ones fail); unlimited below 0.
  int exchangesLeft = -1;

 protected:
  void Between(Step step) override {
    if (step == when && act) std::exchange(act, nullptr)();
  }
  bool Exchange(const std::string& a, const std::string& b) override {
    if (!exchange_) {
      errno = EINVAL;
      return false;
    }
    if (exchangesLeft == 0) {
      errno = EIO;
      return false;
    }
    if (exchangesLeft > 0) --exchangesLeft;
    return FileSwap::Exchange(a, b);
  }

 private:
  bool exchange_;
};

// What another program does to the target: puts its own file there, or
// removes it. The target's content afterwards ("" for none).
std::string Meddle(const Folder& f, bool remove) {
  if (remove) {
    std::filesystem::remove(f.target);
    return "";
  }
  WriteFileBytes(f.dir.path() / "update.part", Bytes("theirs"));
  std::filesystem::rename(f.dir.path() / "update.part", f.target);
  return "theirs";
}

// Another program does what meddle does: now, or midway, at the step that
// swap.when names.
void MeddleNowOrMidway(RacedSwap& swap, bool midway, const std::function<void()>& meddle) {
  if (midway) {
    swap.act = meddle;
  } else {
    meddle();
  }
}

TEST(FileSwap, NeverTakesOutAFileAnotherProgramPutAtTheTarget) {
  for (const bool exchange : {true, false}) {
    for (const bool remove : {false, true}) {
      for (const bool midway : {false, true}) {
        SCOPED_TRACE(std::string(exchange ? "exchange" : "link") + (remove ? ", removed" : ", replaced") +
                     (midway ? " between the check and the swap" : " before Install"));
        Folder f(true);
        RacedSwap swap(f, exchange);
        std::string left;
        MeddleNowOrMidway(swap, midway, [&] { left = Meddle(f, remove); });
        EXPECT_FALSE(swap.Install());
        EXPECT_TRUE(swap.TargetChanged()) << swap.LastError();
        std::set<std::string> names = {"archive.new"};
        if (!remove) names.insert("archive.vro");
        EXPECT_EQ(Listing(f.dir.path()), names);
        if (!remove) {
          EXPECT_EQ(ReadFileBytes(f.target), Bytes(left));
        }
        EXPECT_EQ(ReadFileBytes(f.replacement), Bytes("new"));
      }
    }
  }
}

TEST(FileSwap, RestoreLeavesAFileAnotherProgramPutAtTheTarget) {
  // After Install, or in the moment between Restore's check and its first
  // step; with names that can be exchanged or not, and with an old file to
  // bring back or none.
  for (const bool exchange : {true, false}) {
    for (const bool withOld : {true, false}) {
      for (const bool midway : {false, true}) {
        SCOPED_TRACE(std::string(exchange ? "exchange" : "link") + (withOld ? ", old file" : ", no old file") +
                     (midway ? ", between the check and the swap" : ", after Install"));
        Folder f(withOld);
        RacedSwap swap(f, exchange);
        ASSERT_TRUE(swap.Install()) << swap.LastError();
        swap.when = RacedSwap::Step::kRestoreChecked;
        MeddleNowOrMidway(swap, midway, [&] { Meddle(f, false); });
        EXPECT_FALSE(swap.Restore());
        EXPECT_TRUE(swap.TargetChanged()) << swap.LastError();
        EXPECT_EQ(ReadFileBytes(f.target), Bytes("theirs"));
        // The old file waits under its backup name for the caller.
        if (withOld) {
          EXPECT_EQ(ReadFileBytes(WideToUtf8(swap.BackupPath())), Bytes("old"));
        }
        EXPECT_TRUE(swap.Confirm());
        EXPECT_EQ(Listing(f.dir.path()), std::set<std::string>{"archive.vro"});
        EXPECT_EQ(ReadFileBytes(f.target), Bytes("theirs"));
      }
    }
  }
}

TEST(FileSwap, RestoreNeverRemovesAFileThatCannotGoBack) {
  // Another program's file comes out of Restore's exchange, and the
  // exchange that would put it back fails.
  Folder f(true);
  {
    RacedSwap swap(f, true);
    ASSERT_TRUE(swap.Install()) << swap.LastError();
    swap.when = RacedSwap::Step::kRestoreChecked;
    swap.act = [&] {
      Meddle(f, false);
      swap.exchangesLeft = 1;
    };
    EXPECT_FALSE(swap.Restore());
    EXPECT_TRUE(swap.TargetChanged());
    EXPECT_NE(swap.LastError().find("replace.cannotPutBack"), std::string::npos) << swap.LastError();
    EXPECT_EQ(ReadFileBytes(f.target), Bytes("old"));
    swap.Confirm();
  }
  // Neither Confirm nor the swap's end took the other program's file.
  std::vector<std::vector<uint8_t>> contents;
  for (const auto& entry : std::filesystem::directory_iterator(f.dir.path())) {
    contents.push_back(ReadFileBytes(entry.path()));
  }
  EXPECT_NE(std::find(contents.begin(), contents.end(), Bytes("theirs")), contents.end());
  EXPECT_EQ(ReadFileBytes(f.target), Bytes("old"));
}

TEST(FileSwap, WithoutExchangeTheOldFileIsKeptUnderABackupName) {
  Folder f(true);
  RacedSwap swap(f, false);
  ASSERT_TRUE(swap.Install()) << swap.LastError();
  EXPECT_EQ(ReadFileBytes(f.target), Bytes("new"));
  EXPECT_TRUE(WideToUtf8(swap.BackupPath()).ends_with(".bak")) << WideToUtf8(swap.BackupPath());
  EXPECT_EQ(ReadFileBytes(WideToUtf8(swap.BackupPath())), Bytes("old"));
  EXPECT_TRUE(swap.Restore()) << swap.LastError();
  EXPECT_EQ(ReadFileBytes(f.target), Bytes("old"));
  EXPECT_EQ(Listing(f.dir.path()), std::set<std::string>{"archive.vro"});
}

}  // namespace
