#include "common/path/ConfinedFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/reason/Reason.h"
#include "common/replace/StrayFiles.h"
#include "common/testing/ChildProcess.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

bool WriteAll(int fd, const std::string& text) {
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string Text(const fs::path& file) {
  const auto bytes = ReadFileBytes(file);
  return {bytes.begin(), bytes.end()};
}

TEST(ConfinedFolder, CreatesTheFoldersBeneathOneByOne) {
  TempDir dir;
  ConfinedFolder root;
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide("made/here"), error)) << error;
  UniqueFd deep = root.OpenBeneath(u"a/b/c", error);
  ASSERT_TRUE(deep) << error;
  EXPECT_TRUE(fs::is_directory(dir.path() / "made/here/a/b/c"));
  EXPECT_TRUE(root.OpenBeneath(u"", error)) << "the folder itself";
  for (const char16_t* bad : {u"a/../b", u"a//b", u"./a"}) {
    EXPECT_FALSE(root.OpenBeneath(bad, error)) << WideToUtf8(bad);
    EXPECT_NE(error.find("not a plain name"), std::string::npos) << error;
  }
}

// A link at any depth beneath the folder stops the way down, whether it
// points at a folder inside or outside; the user's own folder may be one.
TEST(ConfinedFolder, NeverFollowsALinkBeneathTheFolder) {
  TempDir dir;
  fs::create_directories(dir.path() / "out/in");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "out/away");
  fs::create_directory_symlink(dir.path() / "out/in", dir.path() / "out/in/loop");
  fs::create_directory_symlink(dir.path() / "out", dir.path() / "chosen");
  ConfinedFolder root;
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide("chosen"), error)) << error;
  for (const char16_t* linked : {u"away", u"away/deeper", u"in/loop/x"}) {
    EXPECT_FALSE(root.OpenBeneath(linked, error)) << WideToUtf8(linked);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
  WriteFileBytes(dir.path() / "out/file", {'x'});
  EXPECT_FALSE(root.OpenBeneath(u"file/x", error)) << "a file is no folder";
}

// Without creating, a missing folder fails as such; nothing is made.
TEST(ConfinedFolder, OpensExistingFoldersOnly) {
  TempDir dir;
  ConfinedFolder root;
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide(""), error)) << error;
  EXPECT_FALSE(root.OpenBeneath(u"a/b", error, ConfinedFolder::Missing::kFail));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  fs::create_directories(dir.path() / "a/b");
  EXPECT_TRUE(root.OpenBeneath(u"a/b", error, ConfinedFolder::Missing::kFail)) << error;
}

// A name is removed where it lies inside the folder: a link goes itself,
// never what it leads to, and nothing is removed through a linked folder.
TEST(ConfinedFolder, RemovesOnlyWhatLiesInside) {
  TempDir dir;
  fs::create_directories(dir.path() / "in/sub/folder");
  fs::create_directories(dir.path() / "elsewhere");
  WriteFileBytes(dir.path() / "elsewhere/file", {'x'});
  WriteFileBytes(dir.path() / "in/sub/file", {'x'});
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "in/away");
  fs::create_symlink(dir.path() / "elsewhere/file", dir.path() / "in/link");
  ConfinedFolder root;
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide("in"), error)) << error;
  using Removal = ConfinedFolder::Removal;
  const std::pair<const char16_t*, Removal> cases[] = {
      {u"sub/file", Removal::kRemoved},     {u"sub/file", Removal::kAbsent},    {u"none/file", Removal::kAbsent},
      {u"away/file", Removal::kBeyondLink}, {u"link", Removal::kRemoved},       {u"sub/folder", Removal::kFailed},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(root.RemoveBeneath(name, error), expected) << WideToUtf8(name);
  EXPECT_EQ(ReasonsInEnglish(error), "cannot remove " + dir.Narrow("in/sub/folder") + ": it is a folder");
  EXPECT_TRUE(fs::is_directory(dir.path() / "in/sub/folder"));
  EXPECT_TRUE(fs::exists(dir.path() / "elsewhere/file"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "in/link")));
}

TEST(ConfinedOutputFile, TakesItsPlaceOnlyWhenCommitted) {
  TempDir dir;
  ConfinedFolder root;
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide(""), error)) << error;
  const ConfinedTarget target{dir.Wide(""), u"sub/name.bin"};
  {
    ConfinedOutputFile file;
    ASSERT_TRUE(file.Create(root, target, error)) << error;
    ASSERT_TRUE(WriteAll(file.Fd(), "dropped"));
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "sub")) << "an uncommitted file leaves nothing";

  WriteFileBytes(dir.path() / "sub/name.bin", {'o', 'l', 'd'});
  // Its permission bits pass to the new file, its set-id bits never.
  ASSERT_EQ(::chmod((dir.path() / "sub/name.bin").c_str(), 06640), 0);
  ConfinedOutputFile file;
  ASSERT_TRUE(file.Create(root, target, error)) << error;
  ASSERT_TRUE(WriteAll(file.Fd(), "new"));
  EXPECT_EQ(Text(dir.path() / "sub/name.bin"), "old");
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(Text(dir.path() / "sub/name.bin"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "sub/name.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "sub"), fs::directory_iterator()), 1);
}

// A link where the file goes is replaced, never written through; the
// stream path reaches the temporary file itself.
TEST(ConfinedOutputFile, ReplacesALinkAtItsName) {
  TempDir dir;
  WriteFileBytes(dir.path() / "target", {'k', 'e', 'e', 'p'});
  fs::create_symlink(dir.path() / "target", dir.path() / "link");
  ConfinedFolder root;
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide(""), error)) << error;
  ConfinedOutputFile file;
  ASSERT_TRUE(file.Create(root, {dir.Wide(""), u"link"}, error)) << error;
  const int fd = ::open(WideToUtf8(file.StreamPath()).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WriteAll(fd, "written"));
  ::close(fd);
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_FALSE(fs::is_symlink(dir.path() / "link"));
  EXPECT_EQ(Text(dir.path() / "link"), "written");
  EXPECT_EQ(Text(dir.path() / "target"), "keep");
}

// Another instance of the program cleans the folder while the file is
// written (it opens an archive of the file's name, which removes what dead
// replacements of it left): the temporary file is none of them, whatever
// writes it.
TEST(ConfinedOutputFile, ItsTemporaryFileIsNoLeftoverForAnotherProcess) {
  TempDir dir;
  ConfinedFolder root;
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide(""), error)) << error;
  WriteFileBytes(dir.path() / "x.vro", {'o', 'l', 'd'});
  ConfinedOutputFile file;
  ASSERT_TRUE(file.Create(root, {dir.Wide(""), u"x.vro"}, error)) << error;
  ASSERT_TRUE(WriteAll(file.Fd(), "new"));
  const testing_support::ChildEnd cleaner = testing_support::RunInChild([&] {
    // None of this process's descriptors: another program's view.
    ::close_range(3, ~0u, 0);
    RemoveStrayFiles((dir.path() / "x.vro").string());
    return 0;
  });
  ASSERT_TRUE(cleaner.exited);
  ASSERT_TRUE(file.Commit(error)) << error;
  EXPECT_EQ(Text(dir.path() / "x.vro"), "new");
}

// Whoever may write the folder renames a link of theirs over the temporary
// file before it takes the name: the link is neither put in place nor
// removed, what it leads to is not touched, and the name keeps its file.
TEST(ConfinedOutputFile, WhatAnotherProgramPutsAtTheTemporaryNameIsNotPutInPlace) {
  TempDir dir;
  WriteFileBytes(dir.path() / "name", {'o', 'l', 'd'});
  WriteFileBytes(dir.path() / "private", {'m', 'i', 'n', 'e'});
  ASSERT_EQ(::chmod((dir.path() / "private").c_str(), 0600), 0);
  ConfinedFolder root;
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide(""), error)) << error;
  ConfinedOutputFile file;
  ASSERT_TRUE(file.Create(root, {dir.Wide(""), u"name"}, error)) << error;
  ASSERT_TRUE(WriteAll(file.Fd(), "new"));
  fs::path temporary;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().filename().string().starts_with(".name.")) temporary = entry.path();
  ASSERT_FALSE(temporary.empty());
  fs::create_symlink(dir.path() / "private", dir.path() / "planted");
  fs::rename(dir.path() / "planted", temporary);

  EXPECT_FALSE(file.Commit(error, ConfinedOutputFile::Durability::kSynced));
  EXPECT_EQ(ReasonsInEnglish(error), "another program put something else where the new " + dir.Narrow("name") +
                                         " was written: it is not put in place");
  EXPECT_EQ(Text(dir.path() / "name"), "old");
  EXPECT_EQ(Text(dir.path() / "private"), "mine");
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(fs::is_symlink(temporary)) << "what another program put there stays";
}

}  // namespace
