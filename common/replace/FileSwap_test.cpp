#include "common/replace/FileSwap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/replace/ReplaceTestSupport.h"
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

}  // namespace
