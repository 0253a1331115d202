/*
 * Checks RemoveFolderTree and ListFilesRecursive on trees built in a TempDir. The trees include
 * links that point out of the tree, links that loop back into it, a mounted file system and a
 * chain of folders kMaxFolderDepth levels deep. Listing results are compared as whole vectors, so
 * both the content and the order are checked.
 */
#include "common/system/FolderTree.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>

#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Creates any missing parent folders, then writes a one-byte file.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  WriteFileBytes(path, {'x'});
}

TEST(RemoveFolderTree, RemovesTheTreeButNothingALinkPointsTo) {
  TempDir dir;
  Touch(dir.path() / "outside/keep");
  Touch(dir.path() / "tree/a/b/c/file");
  Touch(dir.path() / "tree/top");
  // These links point to a folder outside the tree, to a file outside it, and back to the tree
  // itself. Removal must delete the links, not follow them.
  fs::create_symlink(dir.path() / "outside", dir.path() / "tree/a/folder-link");
  fs::create_symlink(dir.path() / "outside/keep", dir.path() / "tree/file-link");
  fs::create_symlink(dir.path() / "tree", dir.path() / "tree/a/b/loop");

  // The leading spaces, the doubled trailing slash and the tab must all be trimmed away.
  EXPECT_TRUE(RemoveFolderTree(Utf8ToWide("  " + dir.Narrow("tree") + "//\t")));
  EXPECT_FALSE(fs::exists(dir.path() / "tree"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside/keep"));
}

TEST(RemoveFolderTree, RefusesWhatIsNoFolderOfItsOwn) {
  TempDir dir;
  Touch(dir.path() / "real/file");
  fs::create_symlink(dir.path() / "real", dir.path() / "link");
  // Refused in turn: a link to a folder, a file, a missing path, an empty path, the root
  // (including "//", which shortens to "/"), and paths ending in "." or "..".
  const std::u16string refused[] = {
      dir.Wide("link"), dir.Wide("real/file"), dir.Wide("missing"), u"", u"/", u"//",
      dir.Wide("real/."), dir.Wide("real/.."),
  };
  for (const std::u16string& path : refused) EXPECT_FALSE(RemoveFolderTree(path)) << WideToUtf8(path);
  EXPECT_TRUE(fs::exists(dir.path() / "real/file"));
}

TEST(RemoveFolderTree, DoesNotEnterAnotherFileSystem) {
  TempDir dir;
  Touch(dir.path() / "tree/file");
  const fs::path mountPoint = dir.path() / "tree/mounted";
  fs::create_directory(mountPoint);
  // Mounting needs privileges, so the test is skipped without them.
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "mounting needs privileges this run does not have";
  Touch(mountPoint / "precious");
  const bool removed = RemoveFolderTree(dir.Wide("tree"));
  // Checked before umount, because once the tmpfs is unmounted its files can no longer be seen at
  // this path.
  const bool kept = fs::exists(mountPoint / "precious");
  ::umount(mountPoint.c_str());
  EXPECT_FALSE(removed);
  EXPECT_TRUE(kept);
  // The call returns false, yet the parts of the tree on the same device are still removed.
  EXPECT_FALSE(fs::exists(dir.path() / "tree/file")) << "the rest is removed";
}

TEST(ListFilesRecursive, MatchesNamesAtEveryLevelInASteadyOrder) {
  TempDir dir;
  // "packs.zip" is a folder whose name matches "*.zip", so it is entered. "sub" matches only "*",
  // so "sub/hidden.zip" appears only in that case.
  for (const char* name : {"b.zip", "A.ZIP", "c.txt", "packs.zip/inner.zip", "packs.zip/inner.txt",
                           "packs.zip/deeper.zip/last.zip", "sub/hidden.zip", "a.zip"})
    Touch(dir.path() / name);

  struct Case {
    const char16_t* pattern;
    const char16_t* prefix;
    std::vector<std::u16string> files;
  };
  // The prefix "ui" gets a '/' added, while "ui\\" already ends in a backslash and gets none.
  // Inside packs.zip, "deeper.zip" sorts before "inner.zip" without regard to case.
  const Case cases[] = {
      {u"*.zip", u"", {u"A.ZIP", u"a.zip", u"b.zip", u"packs.zip/deeper.zip/last.zip", u"packs.zip/inner.zip"}},
      {u"*.ZiP", u"ui", {u"ui/A.ZIP", u"ui/a.zip", u"ui/b.zip", u"ui/packs.zip/deeper.zip/last.zip",
                        u"ui/packs.zip/inner.zip"}},
      {u"[bc].*", u"ui\\", {u"ui\\b.zip", u"ui\\c.txt"}},
      {u"*", u"", {u"A.ZIP", u"a.zip", u"b.zip", u"c.txt", u"packs.zip/deeper.zip/last.zip",
                   u"packs.zip/inner.txt", u"packs.zip/inner.zip", u"sub/hidden.zip"}},
  };
  for (const Case& c : cases) {
    // The vector starts with "kept" to show that results are appended, not replaced.
    std::vector<std::u16string> files{u"kept"};
    EXPECT_TRUE(ListFilesRecursive(dir.Wide(""), c.pattern, files, c.prefix)) << WideToUtf8(c.pattern);
    std::vector<std::u16string> expected{u"kept"};
    expected.insert(expected.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(files, expected) << WideToUtf8(c.pattern);
  }
}

TEST(ListFilesRecursive, FindsNothingOrCannotRead) {
  TempDir dir;
  Touch(dir.path() / "sub/a.zip");
  std::vector<std::u16string> files;
  // "sub" does not match "*.zip", so nothing at the top level matches and the result is false.
  EXPECT_FALSE(ListFilesRecursive(dir.Wide(""), u"*.zip", files));
  EXPECT_FALSE(ListFilesRecursive(dir.Wide("missing"), u"*", files));
  // A file is not a readable folder. Next, a pattern holding '/' never matches a single name.
  EXPECT_FALSE(ListFilesRecursive(dir.Wide("sub/a.zip"), u"*", files));
  EXPECT_FALSE(ListFilesRecursive(dir.Wide(""), u"sub/a.zip", files));
  EXPECT_TRUE(files.empty());
}

TEST(ListFilesRecursive, LinksAreFollowedButEveryFolderIsListedOnce) {
  TempDir dir;
  Touch(dir.path() / "root/f");
  Touch(dir.path() / "other/g");
  fs::create_symlink(dir.path() / "root", dir.path() / "root/cycle");
  fs::create_symlink(dir.path() / "other", dir.path() / "root/to-other");
  fs::create_symlink(dir.path() / "other", dir.path() / "root/to-other-again");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "root/dangling");
  std::vector<std::u16string> files;
  EXPECT_TRUE(ListFilesRecursive(dir.Wide("root"), u"*", files));
  // "cycle" leads back to the root and "to-other-again" leads to a folder already listed, so
  // neither adds anything. "dangling" fails its stat and is listed as a file.
  EXPECT_EQ(files, (std::vector<std::u16string>{u"dangling", u"f", u"to-other/g"}));
}

TEST(ListFilesRecursive, DepthIsBounded) {
  TempDir dir;
  // The listed folder is the first level; its level kMaxFolderDepth is the
  // last one read.
  fs::path deepest = dir.path();
  // This adds 255 "d" levels, so with the temporary folder as level 1, "deepest" lies in level
  // 256. "too-deep" lies in level 257, which is never read.
  for (int level = 2; level <= kMaxFolderDepth; ++level) deepest /= "d";
  Touch(deepest / "deepest");
  Touch(deepest / "d/too-deep");
  std::vector<std::u16string> files;
  EXPECT_TRUE(ListFilesRecursive(dir.Wide(""), u"*", files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].ends_with(u"d/deepest"));
}

}  // namespace
