/*
 * Runs GetRuntimeFolder under several values of XDG_RUNTIME_DIR. Only the owned folder with mode
 * 0700 is taken; unset, empty, relative, too open, linked and missing values all fall back to
 * /tmp/movra-<uid>/, which must then be a folder with mode 0700.
 */
#include "common/system/RuntimeFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/system/ScopedEnv.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

using testing_support::TempDir;

TEST(RuntimeFolder, PrivateXdgFolderOrTheFallback) {
  TempDir dir;  // made 0700 by mkdtemp
  const std::string own = dir.Narrow("own");
  const std::string open = dir.Narrow("open");
  const std::string link = dir.Narrow("link");
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  // chmod sets the exact mode, whatever the umask took from mkdir's.
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
  const std::string fallback = "/tmp/movra-" + std::to_string(::geteuid()) + "/";

  struct Case {
    const char* xdg;
    std::string expected;
  };
  const Case cases[] = {
      {own.c_str(), own + "/"},
      {nullptr, fallback},
      {"", fallback},
      {"relative/folder", fallback},
      {open.c_str(), fallback},
      {link.c_str(), fallback},
      {dir.Narrow("missing").c_str(), fallback},
  };
  for (const Case& c : cases) {
    ScopedEnv env("XDG_RUNTIME_DIR", c.xdg);
    std::string why;
    EXPECT_EQ(WideToUtf8(GetRuntimeFolder(&why)), c.expected) << (c.xdg ? c.xdg : "(unset)") << ": " << why;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
