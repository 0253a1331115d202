#include "host/desktop/ProgramEntry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/testing/ScopedEnv.h"
#include "common/testing/TestSupport.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::string Text(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Made when missing (valid for the desktop's own checker, running this
// program, with its icon); an entry that is there is the user's and stays
// as it is; a data folder that cannot be made says why.
TEST(ProgramEntryTest, MadeWhenMissingAndKeptWhenThere) {
  TempDir dir;
  const std::filesystem::path data = dir.path() / "data home";
  ScopedEnv home("XDG_DATA_HOME", data.c_str());
  const std::filesystem::path entry = data / "applications/zan_carvester.desktop";
  const std::filesystem::path icon = data / "icons/hicolor/256x256/apps/zan_carvester.png";
  int drawn = 0;
  const auto picture = [&drawn] {
    ++drawn;
    return std::string("picture");
  };
  std::string why;
  ASSERT_TRUE(EnsureProgramEntry("Zan Carvester", picture, &why)) << why;
  EXPECT_EQ(drawn, 1);
  const std::string written = Text(entry);
  EXPECT_NE(written.find("\nExec=" + std::filesystem::read_symlink("/proc/self/exe").string() + "\n"), std::string::npos)
      << written;
  EXPECT_NE(written.find("\nIcon=" + icon.string() + "\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\nStartupWMClass=Zan Carvester\n"), std::string::npos) << written;
  EXPECT_EQ(Text(icon), "picture");
  const auto checked = RunCommand("desktop-file-validate '" + entry.string() + "' 2>&1");
  EXPECT_EQ(checked.status, 0) << checked.text;
  EXPECT_EQ(checked.text, "");

  const std::string mine = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n";
  WriteFileBytes(entry, {mine.begin(), mine.end()});
  std::filesystem::remove(icon);
  EXPECT_TRUE(EnsureProgramEntry("Zan Carvester", picture, &why)) << why;
  EXPECT_EQ(Text(entry), mine);
  EXPECT_FALSE(std::filesystem::exists(icon));
  EXPECT_EQ(drawn, 1);  // an entry that is there needs no icon

  WriteFileBytes(dir.path() / "file", {});
  ScopedEnv blocked("XDG_DATA_HOME", (dir.path() / "file/data").c_str());
  EXPECT_FALSE(EnsureProgramEntry("Zan Carvester", picture, &why));
  EXPECT_NE(why.find("cannot create the folder of"), std::string::npos) << why;
}

}  // namespace
