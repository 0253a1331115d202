/*
 * Checks that each call creates a distinct, empty, private regular file named "zan-*.tmp" in the
 * expected folder. The folders covered are $TMPDIR, the folder of a path, a folder given with or
 * without a trailing slash, and the current folder for a bare name. It also checks that a missing
 * folder gives empty text with errno set.
 */
#include "common/system/TempFilePath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "common/system/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The new file exists, is empty, private and lies in folder.
void ExpectNewFileIn(const std::u16string& path, const fs::path& folder) {
  ASSERT_FALSE(path.empty());
  const fs::path file = WideToUtf8(path);
  // Both sides are made canonical, so a temporary folder reached through a symlink still compares
  // equal.
  EXPECT_EQ(fs::canonical(file.parent_path()), fs::canonical(folder)) << file;
  EXPECT_TRUE(file.filename().string().starts_with("zan-")) << file;
  EXPECT_EQ(file.extension(), ".tmp");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  // Only the permission bits are compared: read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(GetTempFilePath, EachCallCreatesANewFile) {
  TempDir tmp;
  // TMPDIR points at a fresh folder, so the files land where they can be checked and are removed
  // with it.
  ScopedEnv env("TMPDIR", tmp.path().c_str());
  const std::u16string first = GetTempFilePath();
  const std::u16string second = GetTempFilePath();
  ExpectNewFileIn(first, tmp.path());
  ExpectNewFileIn(second, tmp.path());
  EXPECT_NE(first, second);
  // An empty path falls back to GetTempFilePath even with kPathItself, so the file lands in
  // TMPDIR.
  ExpectNewFileIn(GetTempFileInFolder(u"", TempFileIn::kPathItself), tmp.path());
}

TEST(GetTempFilePath, InTheFolderOfAPathOrThePathItself) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  ExpectNewFileIn(GetTempFileInFolder(dir.Wide("sub/archive.vro"), TempFileIn::kFolderOfPath), dir.path() / "sub");
  ExpectNewFileIn(GetTempFileInFolder(dir.Wide("sub"), TempFileIn::kPathItself), dir.path() / "sub");
  ExpectNewFileIn(GetTempFileInFolder(dir.Wide("sub/"), TempFileIn::kPathItself), dir.path() / "sub");
  // errno is cleared so that the ENOENT below can only come from this call.
  errno = 0;
  EXPECT_EQ(GetTempFileInFolder(dir.Wide("missing/x.vro"), TempFileIn::kFolderOfPath), u"");
  EXPECT_EQ(errno, ENOENT);
}

TEST(GetTempFilePath, ABareNameGetsItsFileInTheCurrentFolder) {
  TempDir dir;
  const fs::path previous = fs::current_path();
  // The current folder is changed for one call only and restored before any assertion can end the
  // test early.
  fs::current_path(dir.path());
  const std::u16string path = GetTempFileInFolder(u"archive.vro", TempFileIn::kFolderOfPath);
  fs::current_path(previous);
  // A bare name gives a relative result with no '/', so it is joined to dir for the file check.
  EXPECT_EQ(path.find(u'/'), std::u16string::npos);
  ExpectNewFileIn(Utf8ToWide((dir.path() / WideToUtf8(path)).string()), dir.path());
}

TEST(GetTempFilePath, AMissingTemporaryFolderFails) {
  // A TMPDIR that names no folder fails instead of falling back to /tmp.
  ScopedEnv env("TMPDIR", "/nonexistent-temporary-folder");
  EXPECT_EQ(GetTempFilePath(), u"");
}

}  // namespace
