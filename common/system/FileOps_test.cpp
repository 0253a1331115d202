/*
 * Checks the helpers of FileOps.h against real files, links and folders in a temporary folder that
 * TempDir makes for each test. Each test builds its fixture on disk through std::filesystem or
 * POSIX calls, passes UTF-16 paths from dir.Wide to the helper, and then checks both the returned
 * flag and what is left on disk. Where a failure must say why, errno is set to 0 before the call,
 * so the check afterwards shows that the call set it.
 */
#include "common/system/FileOps.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/stream/KaFileStreams.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Counts only the direct entries of the folder, without recursing. Used to prove that no file was
// moved aside or left behind.
size_t CountEntries(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(DeleteFileForced, RemovesFilesAndLinksButNeverFolders) {
  TempDir dir;
  WriteFileBytes(dir.path() / "file", {1});
  WriteFileBytes(dir.path() / "target", {1});
  fs::create_symlink(dir.path() / "target", dir.path() / "link");
  fs::create_directory(dir.path() / "folder");

  EXPECT_TRUE(DeleteFileForced(dir.Wide("file"), IfUndeletable::kFail));
  EXPECT_FALSE(fs::exists(dir.path() / "file"));
  EXPECT_TRUE(DeleteFileForced(dir.Wide("link"), IfUndeletable::kFail));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "link"));
  EXPECT_TRUE(fs::exists(dir.path() / "target"));
  // A path that does not exist counts as deleted. So does "target/below", which lies under a
  // regular file and so can never exist.
  EXPECT_TRUE(DeleteFileForced(dir.Wide("missing"), IfUndeletable::kFail));
  EXPECT_TRUE(DeleteFileForced(dir.Wide("target/below"), IfUndeletable::kFail)) << "nothing can be there";
  // A folder is refused even with kMoveAside. After the deletions above, only "target" and
  // "folder" should remain, which gives the count of 2.
  EXPECT_FALSE(DeleteFileForced(dir.Wide("folder"), IfUndeletable::kMoveAside));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  EXPECT_EQ(CountEntries(dir.path()), 2u) << "nothing was moved aside";
}

TEST(DeleteFileForced, AnUndeletableFileIsReported) {
  // Nobody, root included, may remove or rename a file of /proc.
  for (IfUndeletable fallback : {IfUndeletable::kFail, IfUndeletable::kMoveAside}) {
    errno = 0;
    EXPECT_FALSE(DeleteFileForced(u"/proc/version", fallback));
    EXPECT_NE(errno, 0);
  }
  EXPECT_TRUE(fs::exists("/proc/version"));
}

TEST(FileProbes, ExistenceAndSize) {
  TempDir dir;
  WriteFileBytes(dir.path() / "ten", std::vector<uint8_t>(10, 'x'));
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(dir.path() / "ten", dir.path() / "link");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  struct Case {
    const char* name;
    bool exists;
    bool sized;
    uint32_t size;
  };
  const Case cases[] = {
      {"ten", true, true, 10},   {"folder", true, true, 0},     {"link", true, true, 10},
      {"missing", false, false, 0}, {"dangling", false, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathExists(dir.Wide(c.name)), c.exists) << c.name;
    // Preset to a value no case expects, so a call that reports success must overwrite it. In the
    // unsized cases the value is not checked.
    uint32_t size = 12345;
    EXPECT_EQ(GetFileSizeByFind(dir.Wide(c.name), size), c.sized) << c.name;
    if (c.sized) {
      EXPECT_EQ(size, c.size) << c.name;
    }
  }
}

TEST(FileProbes, FilesOf4GiBAndMoreHaveNoSize) {
  TempDir dir;
  // ftruncate sets the file length without writing any data, so lengths of 4 GiB need no written
  // bytes.
  const auto sparse = [&](const char* name, off_t size) {
    const int fd = ::open(dir.Narrow(name).c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  };
  // 0xFFFFFFFF is the largest value a uint32_t holds and is still reported. 0x100000000 is one
  // byte more and must fail with EOVERFLOW.
  sparse("largest", off_t{0xFFFFFFFF});
  sparse("too-large", off_t{0x100000000});
  uint32_t size = 0;
  EXPECT_TRUE(GetFileSizeByFind(dir.Wide("largest"), size));
  EXPECT_EQ(size, 0xFFFFFFFFu);
  errno = 0;
  EXPECT_FALSE(GetFileSizeByFind(dir.Wide("too-large"), size));
  EXPECT_EQ(errno, EOVERFLOW);
}

TEST(CreateFolderChain, CreatesEveryMissingFolder) {
  TempDir dir;
  WriteFileBytes(dir.path() / "file", {1});
  // The doubled and trailing separators must not stop any of the three levels a, b and c from
  // being created.
  EXPECT_TRUE(CreateFolderChain(dir.Wide("a/b//c/")));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
  // Calling it again on an existing folder succeeds without changing it, shown by the unchanged
  // modification time.
  const auto before = fs::last_write_time(dir.path() / "a");
  EXPECT_TRUE(CreateFolderChain(dir.Wide("a")));
  EXPECT_EQ(fs::last_write_time(dir.path() / "a"), before);
  EXPECT_FALSE(CreateFolderChain(u""));
  errno = 0;
  // A path that goes through a regular file fails with ENOTDIR. Next, an existing file is not
  // accepted as a folder.
  EXPECT_FALSE(CreateFolderChain(dir.Wide("file/sub")));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_FALSE(CreateFolderChain(dir.Wide("file")));
}

TEST(CreateParentFolder, CreatesTheFoldersOfAFilePath) {
  TempDir dir;
  EXPECT_TRUE(CreateParentFolder(dir.Wide("x/y/z.txt")));
  EXPECT_TRUE(fs::is_directory(dir.path() / "x/y"));
  EXPECT_FALSE(fs::exists(dir.path() / "x/y/z.txt"));
  // The parent of a bare name is the current folder, so the call succeeds and creates nothing.
  EXPECT_TRUE(CreateParentFolder(u"bare-name.txt"));
  EXPECT_FALSE(fs::exists("bare-name.txt")) << "a bare name's folder is the current one";
}

TEST(Writability, FoldersAndFiles) {
  TempDir dir;
  WriteFileBytes(dir.path() / "file", {'k', 'e', 'e', 'p'});
  // dir.Wide("") names the temporary folder itself.
  EXPECT_TRUE(IsFolderWritable(dir.Wide("")));
  EXPECT_FALSE(IsFolderWritable(dir.Wide("missing")));
  EXPECT_FALSE(IsFolderWritable(u"/proc"));
  EXPECT_FALSE(IsFolderWritable(u""));

  EXPECT_TRUE(IsFileWritable(dir.Wide("file")));
  // Probing an existing file must leave its content intact.
  EXPECT_EQ(ReadFileBytes(dir.path() / "file"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(IsFileWritable(dir.Wide("new")));
  EXPECT_FALSE(IsFileWritable(dir.Wide("missing/new")));
  EXPECT_FALSE(IsFileWritable(dir.Wide("")));  // the folder itself
  // Only "file" remains, so the probe of "new" created nothing.
  EXPECT_EQ(CountEntries(dir.path()), 1u) << "the probes leave nothing behind";
  {
    // While this stream keeps "held" open the probe reports false. Once the stream leaves scope
    // the same probe reports true.
    KaOFileStream holder(dir.Wide("held"));
    ASSERT_TRUE(holder.Open());
    EXPECT_FALSE(IsFileWritable(dir.Wide("held")));
  }
  EXPECT_TRUE(IsFileWritable(dir.Wide("held")));
}

}  // namespace
