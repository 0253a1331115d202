/*
 * Calls OpenRegularFile on a regular file, a new file, a FIFO, a symbolic link to it, a device, a
 * folder and a missing name, checking both the result and the errno and the words it leaves. A
 * descriptor that opens must be blocking and close-on-exec, and its stat must show a regular file.
 */
#include "common/system/RegularFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "common/testing/TestSupport.h"

namespace {

using testing_support::TempDir;

TEST(OpenRegularFile, TakesRegularFilesOnly) {
  TempDir dir;
  testing_support::WriteFileBytes(dir.path() / "file", {1, 2, 3});
  ASSERT_EQ(::mkfifo(dir.Narrow("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("fifo", dir.Narrow("link-to-fifo").c_str()), 0);
  struct Case {
    std::string path;
    int flags;
    int error;           // 0: opens
    std::string reason;  // part of why
  };
  const Case cases[] = {
      {dir.Narrow("file"), O_RDONLY, 0, ""},
      {dir.Narrow("file"), O_RDWR, 0, ""},
      {dir.Narrow("new"), O_RDWR | O_CREAT, 0, ""},
      // Nobody writes to the FIFO or reads from it: a blocking open would
      // wait for ever.
      {dir.Narrow("fifo"), O_RDONLY, EINVAL, "is not a regular file"},
      {dir.Narrow("fifo"), O_WRONLY | O_CREAT, EINVAL, "is not a regular file"},
      {dir.Narrow("link-to-fifo"), O_RDONLY, EINVAL, "is not a regular file"},
      {"/dev/null", O_RDWR, EINVAL, "is not a regular file"},
      {dir.path().string(), O_RDONLY, EISDIR, "is a folder"},
      {dir.Narrow("missing"), O_RDONLY, ENOENT, "cannot open"},
  };
  for (const Case& c : cases) {
    std::string why;
    struct stat st {};
    const UniqueFd fd = OpenRegularFile(c.path, c.flags, &why, &st);
    // errno is saved at once, because the checks that follow may change it.
    const int error = errno;
    if (c.error == 0) {
      ASSERT_TRUE(fd) << c.path << ": " << why;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << c.path;
      const int mode = ::fcntl(fd.Get(), F_GETFL);
      EXPECT_EQ(mode & O_NONBLOCK, 0) << c.path;
      EXPECT_NE(::fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0) << c.path;
      continue;
    }
    EXPECT_FALSE(fd) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    // why must name the path as well as the kind of failure.
    EXPECT_NE(why.find(c.path), std::string::npos) << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

}  // namespace
