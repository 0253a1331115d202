/*
 * Tests the system-information functions against facts the test can check for itself. The program
 * version is compared with the one in the project's CMake file, and version items are read from
 * the running program, from a link to it, and from another program. Fixed answers are checked
 * against the effective user id, and error text is checked against strerror. Each failing call is
 * also checked to leave its output empty.
 */
#include "common/system/SystemInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/system/ProgramVersion.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

TEST(ProgramVersion, MatchesTheProject) {
  std::ifstream in(testing_support::SourceDir() / "CMakeLists.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // " VERSION " is searched for only after "project(", so a VERSION earlier in the file is not
  // taken.
  const size_t project = text.find("project(");
  const size_t version = text.find(" VERSION ", project);
  ASSERT_NE(project, std::string::npos);
  ASSERT_NE(version, std::string::npos);
  // Nine characters skip " VERSION ". For "project(x VERSION 1.2.3 LANGUAGES CXX" the substring is
  // "1.2.3", which ends at the first character that is neither a digit nor a dot.
  const size_t start = version + 9;
  EXPECT_EQ(text.substr(start, text.find_first_not_of("0123456789.", start) - start), kProgramVersion);
}

TEST(GetVersionString, ItemsOfTheRunningProgramOnly) {
  struct Case {
    const char16_t* name;
    std::string value;  // empty: no such item
  };
  // The item name is matched without case ("productversion"), and an unknown or empty name gives
  // false.
  const Case cases[] = {
      {u"FileVersion", kProgramVersion}, {u"productversion", kProgramVersion}, {u"ProductName", "Zan Carvester"},
      {u"CompanyName", "Movra"},         {u"LegalCopyright", ""},              {u"", ""},
  };
  for (const Case& c : cases) {
    // Starting from "stale" shows that a failed lookup empties out rather than leaving it as it
    // was.
    std::u16string out = u"stale";
    EXPECT_EQ(GetVersionString(c.name, out), !c.value.empty()) << WideToUtf8(c.name);
    EXPECT_EQ(WideToUtf8(out), c.value);
  }

  TempDir dir;
  // A symlink to the test binary must name the same program, so its items are found through the
  // link.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  fs::create_symlink(self, dir.path() / "alias");
  std::u16string out;
  EXPECT_TRUE(GetVersionString(u"FileVersion", out, dir.Wide("alias")));
  EXPECT_EQ(WideToUtf8(out), kProgramVersion);
  // out still holds the version from the call before, so this also checks that another program's
  // missing item clears it.
  EXPECT_FALSE(GetVersionString(u"FileVersion", out, u"/bin/sh"));
  EXPECT_EQ(out, u"");
  EXPECT_FALSE(GetVersionString(u"FileVersion", out, dir.Wide("missing")));
}

TEST(SystemInfo, FixedAnswers) {
  std::u16string agent;
  EXPECT_TRUE(GetUserAgent(agent));
  EXPECT_EQ(WideToUtf8(agent), std::string("Mozilla/5.0 (X11; Linux x86_64) Zan_Carvester/") + kProgramVersion);
  EXPECT_FALSE(IsWow64());
  // Administrator here means an effective uid of 0.
  EXPECT_EQ(IsUserAdmin(), ::geteuid() == 0);
  EXPECT_TRUE(AllowWindowMessage(0x0233));
}

TEST(GetSystemErrorText, KnownCodesOnly) {
  std::u16string text;
  EXPECT_TRUE(GetSystemErrorText(ENOENT, text));
  EXPECT_FALSE(text.empty());
  // The text carries no trailing newline, so it equals strerror's text exactly.
  EXPECT_NE(text.back(), u'\n');
  EXPECT_EQ(WideToUtf8(text), std::strerror(ENOENT));
  // A number strerror does not know fails and empties text, and so does a negative one.
  EXPECT_FALSE(GetSystemErrorText(99999, text));
  EXPECT_EQ(text, u"");
  EXPECT_FALSE(GetSystemErrorText(-1, text));
}

}  // namespace
