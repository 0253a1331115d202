/*
 * Checks that the program path matches the /proc/self/exe link as read directly, and that the
 * folder is that path cut after its last '/'.
 */
#include "common/system/AppPath.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text/Utf.h"

namespace {

TEST(AppPath, TheRunningProgramAndItsFolder) {
  const std::string program = WideToUtf8(GetAppFilePath());
  EXPECT_EQ(program, std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_TRUE(program.ends_with("/common_system_test")) << program;
  EXPECT_EQ(WideToUtf8(GetAppFolder()), program.substr(0, program.rfind('/') + 1));
}

}  // namespace
