#include "common/path/ConfinedReplace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <filesystem>
#include <string>

#include "common/reason/Reason.h"
#include "common/replace/StrayFiles.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/system/Process.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

FileWriter Writes(const std::string& text) {
  return [text](KaBaseFileStream& out, std::string&) { return out.Write(text.data(), text.size()); };
}

size_t Entries(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Whatever fails, the name keeps what it held and no temporary file stays:
// a link on the way, another opener holding the file, a failed check.
TEST(ReplaceBeneath, AFailureLeavesTheNameAsItWas) {
  TempDir dir;
  fs::create_directories(dir.path() / "root" / "sub");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "root" / "away");
  WriteFileBytes(dir.path() / "root" / "sub" / "held", Bytes("old"));
  ConfinedFolder root;
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide("root"), error)) << error;

  EXPECT_FALSE(ReplaceBeneath(root, {root.Path(), u"away/new"}, Writes("x"), {}, &error));
  EXPECT_NE(ReasonsInEnglish(error).find("away is a symbolic link"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));

  const int holder = ::open((dir.path() / "root" / "sub" / "held").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  EXPECT_FALSE(ReplaceBeneath(root, {root.Path(), u"sub/held"}, Writes("new"), {}, &error));
  EXPECT_NE(ReasonsInEnglish(error).find("in use by another program"), std::string::npos) << error;
  ::close(holder);

  const auto refuse = [](const std::u16string&, std::string& why) {
    why = "refused";
    return false;
  };
  EXPECT_FALSE(ReplaceBeneath(root, {root.Path(), u"sub/held"}, Writes("new"), refuse, &error));
  EXPECT_EQ(error, "refused");
  EXPECT_EQ(ReadFileBytes(dir.path() / "root" / "sub" / "held"), Bytes("old"));
  EXPECT_EQ(Entries(dir.path() / "root" / "sub"), 1u);

  ASSERT_TRUE(ReplaceBeneath(root, {root.Path(), u"sub/held"}, Writes("new"), {}, &error)) << error;
  EXPECT_EQ(ReadFileBytes(dir.path() / "root" / "sub" / "held"), Bytes("new"));
}

// The kept descriptor marks the new file as in use, and the file can be
// started meanwhile (no descriptor of it is open for writing).
TEST(ReplaceBeneath, TheKeptFileStaysMarkedAndRuns) {
  TempDir dir;
  ConfinedFolder root;
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide(""), error)) << error;
  UniqueFd kept;
  ASSERT_TRUE(ReplaceBeneath(root, {root.Path(), u"program"}, Writes("#!/bin/sh\nexit 7\n"), {}, &error, &kept))
      << error;
  ASSERT_TRUE(kept);
  ASSERT_EQ(::fchmod(kept.Get(), 0755), 0);
  const UniqueFd other(::open((dir.path() / "program").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(IsMarkedElsewhere(other.Get()));
  EXPECT_EQ(WaitProcess(SpawnProcess(dir.Wide("program"), {})), 7);
  kept.Reset();
  EXPECT_FALSE(IsMarkedElsewhere(other.Get()));
  EXPECT_EQ(Entries(dir.path()), 1u);
}

}  // namespace
