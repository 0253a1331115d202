#include "common/replace/StrayFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/replace/ReplaceTestSupport.h"
#include "common/system/UniqueFd.h"
#include "common/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using replace_test::Bytes;
using replace_test::Listing;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The leftovers of several files of one folder go at one reading of it; a
// marked file, a link of a leftover's name and what it leads to, a backup
// whose file is missing and names that only look alike stay.
TEST(StrayFiles, RemovesTheLeftoversOfSeveralFilesOfAFolder) {
  TempDir dir;
  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  for (const char* name : {"a.bin", "b.bin"}) WriteFileBytes(folder / name, Bytes("file"));
  const std::set<std::string> dead = {".a.bin.k3j9x0aa.tmp", ".a.bin.0000zzzz.bak", ".b.bin.abcdefgh.tmp"};
  const std::set<std::string> kept = {"a.bin", "b.bin", ".a.bin.livelive.tmp", ".c.bin.ccccdddd.bak",
                                      ".b.bin.linklink.tmp", ".b.bin.k3j9x0a.tmp", ".other.k3j9x0aa.tmp"};
  for (const std::string& name : dead) WriteFileBytes(folder / name, Bytes("dead"));
  for (const char* name : {".a.bin.livelive.tmp", ".c.bin.ccccdddd.bak", ".b.bin.k3j9x0a.tmp", ".other.k3j9x0aa.tmp"})
    WriteFileBytes(folder / name, Bytes("other"));
  WriteFileBytes(dir.path() / "elsewhere.tmp", Bytes("not in the folder"));
  fs::create_symlink(dir.path() / "elsewhere.tmp", folder / ".b.bin.linklink.tmp");
  const UniqueFd live(::open((folder / ".a.bin.livelive.tmp").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(MarkInUse(live.Get()));

  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  RemoveStrayFilesIn(fd.Get(), {"a.bin", "b.bin", "c.bin"});
  EXPECT_EQ(Listing(folder), kept);
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere.tmp"));
}

TEST(StrayFiles, AMarkCountsOnlyThroughAnotherDescriptor) {
  TempDir dir;
  WriteFileBytes(dir.path() / "file", Bytes("x"));
  const UniqueFd first(::open((dir.path() / "file").c_str(), O_RDONLY | O_CLOEXEC));
  const UniqueFd second(::open((dir.path() / "file").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(IsMarkedElsewhere(first.Get()));
  ASSERT_TRUE(MarkInUse(first.Get()));
  EXPECT_FALSE(IsMarkedElsewhere(first.Get())) << "its own mark";
  EXPECT_TRUE(IsMarkedElsewhere(second.Get()));
}

}  // namespace
