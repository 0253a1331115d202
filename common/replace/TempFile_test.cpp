#include "common/replace/TempFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "common/system/Process.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(TempFile, CreatedBesideTheTargetAndRemovedWithTheObject) {
  TempDir dir;
  WriteFileBytes(dir.path() / "private.pin", {1, 2, 3});
  ::chmod((dir.path() / "private.pin").c_str(), 0604);
  std::string path;
  {
    TempFile temp;
    ASSERT_TRUE(temp.Create(dir.Wide("private.pin"))) << temp.LastError();
    path = WideToUtf8(temp.Path());
    const std::filesystem::path p(path);
    EXPECT_EQ(p.parent_path(), dir.path());
    EXPECT_EQ(p.filename().string().rfind(".private.pin.", 0), 0u) << path;  // hidden
    EXPECT_EQ(p.extension(), ".tmp");
    EXPECT_EQ(std::filesystem::file_size(p), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);  // the target's permissions

    TempFile moved = std::move(temp);
    EXPECT_TRUE(temp.Path().empty());
    EXPECT_EQ(WideToUtf8(moved.Path()), path);
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  TempFile kept;
  ASSERT_TRUE(kept.Create(dir.Wide("private.pin")));
  path = WideToUtf8(kept.Path());
  kept.Keep();
  EXPECT_TRUE(std::filesystem::exists(path));
}

// The permission bits only: set-user-id, set-group-id and sticky bits that
// another user may have put on the old file never pass to its replacement.
TEST(TempFile, WritableUntilItTakesTheTargetsMode) {
  TempDir dir;
  WriteFileBytes(dir.path() / "readonly.pin", {1});
  ::chmod((dir.path() / "readonly.pin").c_str(), 07440);
  TempFile temp;
  ASSERT_TRUE(temp.Create(dir.Wide("readonly.pin"))) << temp.LastError();
  const std::string path = WideToUtf8(temp.Path());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_TRUE(temp.ApplyTargetMode()) << temp.LastError();
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0440u);
}

// A program written into the file can be started while the object still
// holds the file and its mark, as after it took the place of a launcher
// that others start: the system refuses to run a file open for writing.
TEST(TempFile, AProgramWrittenThereCanRunWhileItIsHeld) {
  TempDir dir;
  TempFile temp;
  ASSERT_TRUE(temp.Create(dir.Wide("program"))) << temp.LastError();
  {
    KaOFileStream out(temp.Path());
    ASSERT_TRUE(out.Open() && out.Write("#!/bin/sh\nexit 7\n", 17) && out.Close()) << out.LastError();
  }
  ASSERT_EQ(::chmod(WideToUtf8(temp.Path()).c_str(), 0755), 0);
  EXPECT_EQ(WaitProcess(SpawnProcess(temp.Path(), {})), 7);
}

TEST(TempFile, LongNamesAndMissingFolders) {
  TempDir dir;
  // 84 three-byte characters: 252 bytes, close to the limit of a name.
  std::string name;
  for (int i = 0; i < 84; ++i) name += "\xE4\xB8\xAD";
  TempFile temp;
  ASSERT_TRUE(temp.Create(dir.Wide(name))) << temp.LastError();
  const std::string made = std::filesystem::path(WideToUtf8(temp.Path())).filename().string();
  EXPECT_LE(made.size(), 255u);
  EXPECT_EQ(made.rfind(".\xE4\xB8\xAD", 0), 0u);
  EXPECT_EQ(Utf8ToWide(made).find(u'\xFFFD'), std::u16string::npos);  // cut between characters
  // No escaped bytes either: the name is valid UTF-8.
  for (char16_t c : Utf8ToWide(made)) EXPECT_EQ(EscapedByte(c), -1);

  TempFile missing;
  EXPECT_FALSE(missing.Create(dir.Wide("no/such/folder/file")));
  EXPECT_FALSE(missing.LastError().empty());
  EXPECT_TRUE(missing.Path().empty());
}

}  // namespace
