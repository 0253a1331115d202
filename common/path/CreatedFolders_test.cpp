#include "common/path/CreatedFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/path/ConfinedFolder.h"
#include "common/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::TreeEntries;
using testing_support::WriteFileBytes;

// A confined folder notes the folders it makes, from the chosen folder down,
// and not those that were there; of them, only those left empty go, the
// innermost first.
TEST(CreatedFolders, OnlyTheEmptyFoldersThatWereMadeGo) {
  TempDir dir;
  fs::create_directories(dir.path() / "out");
  CreatedFolders created;
  ConfinedFolder root;
  root.NoteCreatedIn(&created);
  std::string error;
  ASSERT_TRUE(root.Open(dir.Wide("out/new/deep"), error)) << error;
  fs::create_directories(dir.path() / "out/new/deep/there");  // another program's, before the files
  for (const char16_t* name : {u"there/a/b", u"full/x", u"c"}) ASSERT_TRUE(root.OpenBeneath(name, error)) << error;
  WriteFileBytes(dir.path() / "out/new/deep/full/x/theirs.txt", {'t'});

  created.RemoveEmpty();
  EXPECT_EQ(TreeEntries(dir.path()),
            (std::vector<std::string>{"out/", "out/new/", "out/new/deep/", "out/new/deep/full/", "out/new/deep/full/x/",
                                      "out/new/deep/full/x/theirs.txt", "out/new/deep/there/"}));
  fs::remove(dir.path() / "out/new/deep/full/x/theirs.txt");
  created.RemoveEmpty();  // forgotten: nothing more goes
  EXPECT_TRUE(fs::exists(dir.path() / "out/new/deep/full/x"));

  // Made and left empty: the whole chain goes, the folder that was there stays.
  ASSERT_TRUE(root.Open(dir.Wide("out/other/deep"), error)) << error;
  ASSERT_TRUE(root.OpenBeneath(u"a/b", error)) << error;
  created.RemoveEmpty();
  EXPECT_FALSE(fs::exists(dir.path() / "out/other"));
  EXPECT_TRUE(fs::exists(dir.path() / "out"));
}

// What is found at a noted folder's name is taken only while it is that
// very folder: another folder put there, or a link to an empty folder,
// stays, and so do the folders moved away.
TEST(CreatedFolders, WhatTakesTheirPlaceStays) {
  TempDir dir;
  CreatedFolders created;
  for (const char* name : {"swapped", "linked"}) {
    fs::create_directory(dir.path() / name);
    created.Note(dir.Narrow(name));
  }
  fs::rename(dir.path() / "swapped", dir.path() / "moved");
  fs::create_directory(dir.path() / "swapped");
  fs::rename(dir.path() / "linked", dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "linked");

  created.RemoveEmpty();
  EXPECT_EQ(TreeEntries(dir.path()), (std::vector<std::string>{"elsewhere/", "linked/", "moved/", "swapped/"}));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "linked"));
}

}  // namespace
