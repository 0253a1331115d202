/*
 * Tests drive the page's file functions through a Harness: page.Value calls a function by its page
 * name and returns the ScriptValue it answered, and page.LastReason returns the explanation the
 * last refusal or failure left behind. Each test works in its own TempDir. The helpers Write, Read
 * and PathText set files up and pass paths to the page as UTF-16 text. The archive tests build
 * fixture files with a Python script and open them in the core, so that the open-archive guards
 * have something to protect.
 */
#include "host/api/FileFunctions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/reason/Reason.h"
#include "common/system/AppPath.h"
#include "common/testing/ScopedEnv.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "host/api/PageCallHarness.h"

namespace {

using namespace page_calls;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Parent folders are created first, so a test can write straight into nested paths; binary mode
// keeps the bytes exactly as given.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file as raw bytes, for comparing contents before and after a call.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page takes paths as UTF-16 text, so native paths are converted through UTF-8 here.
ScriptValue PathText(const fs::path& path) { return Text(Utf8ToWide(path.string())); }

// Operation names match without regard to case ("getname", "GetExt"). An unknown or non-string
// operation returns the path unchanged, and a non-string path returns Undefined.
TEST(FileFunctionsTest, PathOperations) {
  Harness page;
  struct Case {
    ScriptValue path, operation, result;
  };
  // For canonicalisation, "a\\b\\..\\..\\..\\c" first becomes "a/b/../../../c". Lexical
  // normalising then folds a/b/.. to a and a/.. to an empty path, and the remaining .. cannot
  // fold, which leaves "../c". The root has no parent, so "/.." stays "/".
  const Case cases[] = {
      {Text(u"/a/b/archive.tar.gz"), Text(u"GETPATH"), Text(u"/a/b/")},
      {Text(u"C:\\x\\archive.tar.gz"), Text(u"getname"), Text(u"archive.tar.gz")},
      {Text(u"C:\\x\\archive.tar.gz"), Text(u"GETPURENAME"), Text(u"archive.tar")},
      {Text(u"/a/b.c/file"), Text(u"GETEXT"), Text(u"")},
      {Text(u"/a/file.VRO"), Text(u"GetExt"), Text(u"VRO")},
      {Text(u"/a"), Text(u"ADDBACKSLASH"), Text(u"/a/")},
      {Text(u""), Text(u"ADDBACKSLASH"), Text(u"")},
      {Text(u"/a///"), Text(u"REMOVEBACKSLASH"), Text(u"/a")},
      {Text(u"/"), Text(u"REMOVEBACKSLASH"), Text(u"/")},
      {Text(u"/a/./b/../c"), Text(u"CANONICALIZE"), Text(u"/a/c")},
      {Text(u"a\\b\\..\\..\\..\\c"), Text(u"canonicalize"), Text(u"../c")},
      {Text(u"/.."), Text(u"CANONICALIZE"), Text(u"/")},
      {Text(u"/a/b"), Text(u"UPPER"), Text(u"/a/b")},
      {Text(u"/a/b"), Int(1), Text(u"/a/b")},
      {Int(1), Text(u"GETNAME"), Undefined()},
      {Null(), Text(u"GETNAME"), Undefined()},
  };
  // Both arguments are printed as JSON so that a failing row can be identified.
  for (const Case& c : cases) {
    EXPECT_EQ(page.Value(u"pathFunction", {c.path, c.operation}), c.result)
        << ScriptValueToJson(c.path) << " " << ScriptValueToJson(c.operation);
  }
}

// createFolder makes the whole missing chain at once and accepts '\' as a separator. An empty or
// non-string path answers false.
TEST(FileFunctionsTest, FoldersAreMadeAndRemoved) {
  Harness page;
  TempDir dir;
  EXPECT_EQ(page.Value(u"createFolder", {PathText(dir.path() / "a" / "b" / "c")}), Bool(true));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b" / "c"));
  EXPECT_EQ(page.Value(u"createFolder", {Text(dir.Wide("a") + u"\\b2")}), Bool(true));
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b2"));
  EXPECT_EQ(page.Value(u"createFolder", {Text(u"")}), Bool(false));
  EXPECT_EQ(page.Value(u"createFolder", {Int(5)}), Bool(false));

  // The file inside makes the tree non-empty, so removeFolder must remove contents too. A second
  // removal of the folder, now gone, and a list argument both answer false.
  Write(dir.path() / "a" / "b" / "file.txt", "x");
  EXPECT_EQ(page.Value(u"removeFolder", {PathText(dir.path() / "a")}), Bool(true));
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
  EXPECT_EQ(page.Value(u"removeFolder", {PathText(dir.path() / "a")}), Bool(false));
  EXPECT_EQ(page.Value(u"removeFolder", {List({})}), Bool(false));
}

// The root, the home folder and the folders that hold it are never removed.
TEST(FileFunctionsTest, RemoveFolderRefusesTheRootAndTheHomeFolder) {
  // HOME points into the temp dir, so the home folder being protected is a throwaway one. The
  // guard compares device and inode numbers, so "//", "\\", a trailing "." and a trailing "/" all
  // name the same protected folder. The folders above home are refused because the guard walks up
  // from home through its parents.
  Harness page;
  TempDir dir;
  const fs::path home = dir.path() / "users" / "me";
  Write(home / "letter.txt", "keep me");
  ScopedEnv homeVariable("HOME", home.c_str());
  for (const ScriptValue& path : {Text(u"/"), Text(u"//"), Text(u"\\"), PathText(home), PathText(home / "."),
                                  Text(Utf8ToWide(home.string()) + u"/"), PathText(dir.path() / "users"),
                                  PathText(dir.path())}) {
    EXPECT_EQ(page.Value(u"removeFolder", {path}), Bool(false)) << ScriptValueToJson(path);
    EXPECT_THAT(page.LastReason(), testing::HasSubstr(" is the root folder or holds the home folder"));
  }
  // The letter surviving shows that nothing was removed. The sibling "other" is neither the root
  // nor on the way to home, so it may go.
  EXPECT_EQ(Read(home / "letter.txt"), "keep me");
  Write(dir.path() / "users" / "other" / "x", "x");
  EXPECT_EQ(page.Value(u"removeFolder", {PathText(dir.path() / "users" / "other")}), Bool(true));
}

// "2" is a folder, so deleting it as a file fails. RemoveFile evaluates the delete before the
// accumulated result, so "1" and "3" still go while the answer becomes false.
TEST(FileFunctionsTest, RemoveFileGoesOnAfterAFailure) {
  Harness page;
  TempDir dir;
  for (const char* name : {"1", "3", "5"}) Write(dir.path() / name, name);
  fs::create_directory(dir.path() / "2");
  EXPECT_EQ(page.Value(u"removeFile", {List({PathText(dir.path() / "1"), PathText(dir.path() / "2"),
                                             PathText(dir.path() / "3")}),
                                       Bool(false)}),
            Bool(false));
  EXPECT_FALSE(fs::exists(dir.path() / "1"));
  EXPECT_TRUE(fs::exists(dir.path() / "2"));
  EXPECT_FALSE(fs::exists(dir.path() / "3"));

  // A missing file still counts as removed, and an empty list answers true because the result
  // starts true. A non-string first argument answers false.
  EXPECT_EQ(page.Value(u"removeFile", {PathText(dir.path() / "5"), Undefined()}), Bool(true));
  EXPECT_FALSE(fs::exists(dir.path() / "5"));
  EXPECT_EQ(page.Value(u"removeFile", {PathText(dir.path() / "never there"), Int(1)}), Bool(true));
  EXPECT_EQ(page.Value(u"removeFile", {List({}), Null()}), Bool(true));
  EXPECT_EQ(page.Value(u"removeFile", {Int(5), Null()}), Bool(false));
  // Called with one argument, the function is not handled by the harness at all.
  EXPECT_FALSE(page.Call(u"removeFile", {Text(u"/tmp/x")}).handled);
}

// A move never replaces what is at the destination, on one file system or
// across two.
TEST(FileFunctionsTest, MoveFileNeverOverwrites) {
  Harness page;
  TempDir dir;
  Write(dir.path() / "a.txt", "a");
  Write(dir.path() / "b.txt", "b");
  // The destination exists, so the move is refused with a "cannot move " reason and neither file
  // changes.
  EXPECT_EQ(page.Value(u"moveFile", {PathText(dir.path() / "a.txt"), PathText(dir.path() / "b.txt")}), Bool(false));
  EXPECT_THAT(page.LastReason(), testing::StartsWith("cannot move "));
  EXPECT_EQ(Read(dir.path() / "a.txt"), "a");
  EXPECT_EQ(Read(dir.path() / "b.txt"), "b");
  EXPECT_EQ(page.Value(u"moveFile", {PathText(dir.path() / "a.txt"), PathText(dir.path() / "c.txt")}), Bool(true));
  EXPECT_FALSE(fs::exists(dir.path() / "a.txt"));
  EXPECT_EQ(Read(dir.path() / "c.txt"), "a");
  fs::create_directory(dir.path() / "folder");
  // Folders move as well as files.
  EXPECT_EQ(page.Value(u"moveFile", {PathText(dir.path() / "folder"), PathText(dir.path() / "moved")}), Bool(true));
  EXPECT_TRUE(fs::is_directory(dir.path() / "moved"));
  // A non-string destination and a missing source both answer false.
  EXPECT_EQ(page.Value(u"moveFile", {PathText(dir.path() / "c.txt"), Int(1)}), Bool(false));
  EXPECT_EQ(page.Value(u"moveFile", {PathText(dir.path() / "missing"), PathText(dir.path() / "d.txt")}), Bool(false));

  // Across file systems: the file is copied with its mode and time, then
  // the source goes.
  struct stat shm {}, tmp {};
  // The cross-filesystem part needs /dev/shm to be writable and on a different device from the
  // temp dir. The skip comes after the checks above, so those checks still run.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
      ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second file system to move across";
  }
  // The process id keeps concurrent runs from sharing the folder.
  const fs::path other = fs::path("/dev/shm") / ("zan-move-" + std::to_string(::getpid()));
  fs::create_directories(other);
  // 3 << 20 is 3145728 bytes, large enough that a move across devices has real data to copy.
  Write(other / "big.bin", std::string(3 << 20, 'x'));
  // An unusual mode and a time moved five hours back make it visible whether the move kept them.
  fs::permissions(other / "big.bin", fs::perms::owner_read | fs::perms::owner_exec);
  const auto time = fs::last_write_time(other / "big.bin") - std::chrono::hours(5);
  fs::last_write_time(other / "big.bin", time);
  // Even across devices an existing destination is refused, and the source stays.
  EXPECT_EQ(page.Value(u"moveFile", {PathText(other / "big.bin"), PathText(dir.path() / "b.txt")}), Bool(false));
  EXPECT_TRUE(fs::exists(other / "big.bin"));
  EXPECT_EQ(page.Value(u"moveFile", {PathText(other / "big.bin"), PathText(dir.path() / "big.bin")}), Bool(true));
  EXPECT_FALSE(fs::exists(other / "big.bin"));
  EXPECT_EQ(Read(dir.path() / "big.bin"), std::string(3 << 20, 'x'));
  EXPECT_EQ(fs::status(dir.path() / "big.bin").permissions(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(fs::last_write_time(dir.path() / "big.bin"), time);
  // This folder lies outside the TempDir, so it is removed by hand.
  fs::remove_all(other);
}

// A new copy takes the source's mode. Replacing an existing file writes the new content while
// keeping the destination's own mode, even though that mode is owner-read only.
TEST(FileFunctionsTest, CopyFileReplacesSafely) {
  Harness page;
  TempDir dir;
  Write(dir.path() / "src.bin", "new content");
  fs::permissions(dir.path() / "src.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Write(dir.path() / "old.bin", "old");
  fs::permissions(dir.path() / "old.bin", fs::perms::owner_read);

  EXPECT_EQ(page.Value(u"copyFile", {PathText(dir.path() / "src.bin"), PathText(dir.path() / "copy.bin")}), Bool(true));
  EXPECT_EQ(Read(dir.path() / "copy.bin"), "new content");
  EXPECT_EQ(fs::status(dir.path() / "copy.bin").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(page.Value(u"copyFile", {PathText(dir.path() / "src.bin"), PathText(dir.path() / "old.bin")}), Bool(true));
  EXPECT_EQ(Read(dir.path() / "old.bin"), "new content");
  EXPECT_EQ(fs::status(dir.path() / "old.bin").permissions(), fs::perms::owner_read);

  // Refused cases, in order: a copy onto itself, a missing destination folder, a folder as source,
  // a folder as destination, a missing source, and a null source.
  const std::vector<std::vector<ScriptValue>> refused = {
      {PathText(dir.path() / "src.bin"), PathText(dir.path() / "src.bin")},
      {PathText(dir.path() / "src.bin"), PathText(dir.path() / "no folder" / "x.bin")},
      {PathText(dir.path()), PathText(dir.path() / "folder copy")},
      {PathText(dir.path() / "src.bin"), PathText(dir.path())},
      {PathText(dir.path() / "missing"), PathText(dir.path() / "x.bin")},
      {Null(), PathText(dir.path() / "x.bin")},
  };
  for (const auto& args : refused) EXPECT_EQ(page.Value(u"copyFile", args), Bool(false)) << ScriptValueToJson(args[0]);
  EXPECT_EQ(Read(dir.path() / "src.bin"), "new content");
  // Only src.bin, copy.bin and old.bin remain, so neither the replacing copy nor the refusals left
  // a temporary file behind.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 3u);  // no temporary file left behind
}

// An open archive's file stays where it is, as it is: not copied over (also
// through a link), not moved away, not removed; a link to it may go.
TEST(FileFunctionsTest, OpenArchivesAreLeftAlone) {
  // The fixture archive is opened in the core, so the guards see it as open.
  Harness page;
  TempDir dir;
  ASSERT_EQ(testing_support::RunPythonFile("tests/fixtures/vro_fixtures.py", {dir.Narrow("fixtures")}), 0);
  const fs::path archive = dir.path() / "fixtures" / "plain_names.vro";
  const std::string bytes = Read(archive);
  ASSERT_TRUE(page.core().archives().OpenArchive(Utf8ToWide(archive.string())));
  Write(dir.path() / "other.bin", "other");
  // The link lets the test check that copying through a link to the archive is refused while
  // removing the link itself is allowed.
  fs::create_symlink(archive, dir.path() / "link.vro");

  // Every row must answer false, explain that the path is an open archive, and leave the archive's
  // bytes unchanged.
  const std::pair<const char16_t*, std::vector<ScriptValue>> refused[] = {
      {u"copyFile", {PathText(dir.path() / "other.bin"), PathText(archive)}},
      {u"copyFile", {PathText(dir.path() / "other.bin"), PathText(dir.path() / "link.vro")}},
      {u"moveFile", {PathText(archive), PathText(dir.path() / "moved.vro")}},
      {u"removeFile", {PathText(archive), Bool(true)}},
      {u"removeFile", {List({PathText(dir.path() / "other.bin"), PathText(archive)}), Bool(false)}},
  };
  for (const auto& [function, args] : refused) {
    EXPECT_EQ(page.Value(function, args), Bool(false)) << WideToUtf8(function);
    EXPECT_THAT(page.LastReason(), testing::HasSubstr(" is an archive open in the program; "))
        << WideToUtf8(function);
    EXPECT_EQ(Read(archive), bytes) << WideToUtf8(function);
  }
  // other.bin came before the archive in the removeFile list and was still removed; a refusal of
  // one entry does not stop the rest.
  EXPECT_FALSE(fs::exists(dir.path() / "other.bin"));  // the rest of a list still goes
  EXPECT_FALSE(fs::exists(dir.path() / "moved.vro"));
  // Reading from an open archive is allowed: copying it elsewhere succeeds.
  EXPECT_EQ(page.Value(u"copyFile", {PathText(archive), PathText(dir.path() / "copy.vro")}), Bool(true));
  EXPECT_EQ(page.Value(u"removeFile", {PathText(dir.path() / "link.vro"), Bool(false)}), Bool(true));
  EXPECT_EQ(Read(archive), bytes);
}

// No folder on the way to an open archive's file is removed or moved: not
// by the path the archive was opened under (a link on it included), not
// where the file really lies. Other folders go, and edits still reach the
// archive's file.
TEST(FileFunctionsTest, FoldersOfOpenArchivesStay) {
  // Two archives are opened: one by its plain path, and one through a directory symlink, so the
  // guard must also protect the folder where the file really lies.
  Harness page;
  TempDir dir;
  ASSERT_EQ(testing_support::RunPythonFile("tests/fixtures/vro_fixtures.py", {dir.Narrow("fixtures")}), 0);
  const fs::path top = dir.path() / "top";
  const fs::path archive = top / "mid" / "game" / "a.vro";
  fs::create_directories(archive.parent_path());
  fs::create_directories(top / "mid" / "other");
  fs::create_directories(dir.path() / "real");
  fs::copy_file(dir.path() / "fixtures" / "plain_names.vro", archive);
  fs::copy_file(dir.path() / "fixtures" / "plain_names.vro", dir.path() / "real" / "b.vro");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
  const std::u16string key = Utf8ToWide(archive.string());
  ASSERT_TRUE(page.core().archives().OpenArchive(key));
  ASSERT_TRUE(page.core().archives().OpenArchive(Utf8ToWide((dir.path() / "linked" / "b.vro").string())));

  // The third removeFolder row adds a trailing "/ " to the path and must still be refused.
  const std::pair<const char16_t*, std::vector<ScriptValue>> refused[] = {
      {u"removeFolder", {PathText(top)}},
      {u"removeFolder", {PathText(top / "mid")}},
      {u"removeFolder", {Text(Utf8ToWide((top / "mid" / "game").string()) + u"/ ")}},
      {u"removeFolder", {PathText(dir.path() / "real")}},
      {u"moveFile", {PathText(top / "mid"), PathText(dir.path() / "moved")}},
      {u"moveFile", {PathText(top / "mid" / "game"), PathText(dir.path() / "moved")}},
      {u"moveFile", {PathText(dir.path() / "real"), PathText(dir.path() / "moved")}},
      {u"moveFile", {PathText(dir.path() / "linked"), PathText(dir.path() / "moved")}},
  };
  for (const auto& [function, args] : refused) {
    EXPECT_EQ(page.Value(function, args), Bool(false)) << WideToUtf8(function) << " " << WideToUtf8(args[0].Text());
    // A refusal must be explained, not only answered with false.
    EXPECT_THAT(page.LastReason(), testing::HasSubstr(" an archive open in the program; left where it is"));
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_TRUE(fs::exists(dir.path() / "linked" / "b.vro"));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "moved"));
  // A sibling folder that holds no open archive can be moved and then removed.
  EXPECT_EQ(page.Value(u"moveFile", {PathText(top / "mid" / "other"), PathText(dir.path() / "moved")}), Bool(true));
  EXPECT_EQ(page.Value(u"removeFolder", {PathText(dir.path() / "moved")}), Bool(true));
  // A rename inside the archive, read back through a fresh Vro, shows that the open archive's file
  // still takes edits after the refusals.
  EXPECT_EQ(page.Value(u"zanka_RenameSubFile", {Text(key), Text(u"inner.vro"), Text(u"renamed.vro")}), Bool(true));
  Vro reread;
  ASSERT_TRUE(reread.Open(key) && reread.Parse());
  EXPECT_NE(reread.FindSubFile(u"renamed.vro"), nullptr);
}

// Names come sorted without regard to case, hidden ones and folders too.
TEST(FileFunctionsTest, FindFileSortsWithoutCase) {
  Harness page;
  TempDir dir;
  // The names include a hidden one, brackets, mixed case and a ".bak" suffix, to exercise matching
  // and sorting.
  for (const char* name : {"b.TXT", "A.txt", "c.png", ".hidden.txt", "a.txt.bak", "[x].txt"}) Write(dir.path() / name, "");
  fs::create_directory(dir.path() / "Sub.txt");
  const std::u16string folder = dir.Wide("");
  struct Case {
    std::u16string pattern;
    ScriptValue names;
  };
  // "*.txt" leaves out "a.txt.bak" but keeps the folder "Sub.txt". "*.*" behaves like "*". "?.PNG"
  // matches without regard to case, and brackets are literal characters. A missing folder gives an
  // empty list. The expected lists are in case-folded order.
  const Case cases[] = {
      {folder + u"*.txt", Texts({u".hidden.txt", u"[x].txt", u"A.txt", u"b.TXT", u"Sub.txt"})},
      {folder + u"*.*", Texts({u".hidden.txt", u"[x].txt", u"A.txt", u"a.txt.bak", u"b.TXT", u"c.png", u"Sub.txt"})},
      {folder + u"?.PNG", Texts({u"c.png"})},
      {folder + u"[x]*", Texts({u"[x].txt"})},
      {folder + u"a.txt", Texts({u"A.txt"})},
      {folder + u"nothing*", Texts({})},
      {dir.Wide("missing/*"), Texts({})},
  };
  for (const Case& c : cases) EXPECT_EQ(page.Value(u"findFile", {Text(c.pattern)}), c.names) << WideToUtf8(c.pattern);
  // A non-string pattern answers Undefined rather than an empty list.
  EXPECT_EQ(page.Value(u"findFile", {Int(3)}), Undefined());
}

TEST(FileFunctionsTest, SizesTemporaryFilesAndProbes) {
  Harness page;
  TempDir dir;
  Write(dir.path() / "ten.bin", "0123456789");
  EXPECT_EQ(page.Value(u"getFileSize", {PathText(dir.path() / "ten.bin")}), Int(10));
  EXPECT_EQ(page.Value(u"getFileSize", {PathText(dir.path() / "missing")}), Int(-1));
  // No argument and a non-string argument both answer -1, the same as a missing file.
  EXPECT_EQ(page.Value(u"getFileSize", {}), Int(-1));
  EXPECT_EQ(page.Value(u"getFileSize", {Int(1)}), Int(-1));

  // An open archive's key answers its size.
  ASSERT_EQ(testing_support::RunPythonFile("tests/fixtures/vro_fixtures.py", {dir.Narrow("fixtures")}), 0);
  const fs::path archive = dir.path() / "fixtures" / "plain_names.vro";
  ASSERT_TRUE(page.core().archives().OpenArchive(Utf8ToWide(archive.string())));
  // An open archive's size comes from the archive object; it equals the file's size here because
  // nothing has been edited.
  EXPECT_EQ(page.Value(u"getFileSize", {PathText(archive)}), Int(static_cast<int32_t>(fs::file_size(archive))));

  // getTempFile creates an empty file in the given folder. A non-string folder falls back to the
  // system temp folder, and a missing folder answers "".
  const ScriptValue made = page.Value(u"getTempFile", {PathText(dir.path())});
  ASSERT_TRUE(made.IsString());
  EXPECT_EQ(fs::path(WideToUtf8(made.Text())).parent_path(), dir.path());
  EXPECT_EQ(fs::file_size(WideToUtf8(made.Text())), 0u);
  const ScriptValue system = page.Value(u"getTempFile", {Int(0)});
  EXPECT_EQ(fs::path(WideToUtf8(system.Text())).parent_path(), fs::temp_directory_path().lexically_normal());
  fs::remove(WideToUtf8(system.Text()));
  EXPECT_EQ(page.Value(u"getTempFile", {PathText(dir.path() / "missing")}), Text(u""));

  EXPECT_EQ(page.Value(u"getAppPath", {}), Text(GetAppFilePath()));

  // The dangling link probe expects kind 1, because PathExisted falls back to lstat when stat
  // fails.
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  // Expected kinds are 0 for nothing, 1 for a file and 2 for a folder. Trailing separators are
  // stripped before probing, so doubled backslashes still find the folder, and "\\" names the
  // root.
  const std::pair<ScriptValue, int32_t> probes[] = {
      {Text(dir.Wide("") + u"\\\\"), 2}, {PathText(dir.path() / "ten.bin"), 1}, {PathText(dir.path() / "missing"), 0},
      {Text(u"/"), 2},                    {Text(u"\\"), 2},                       {PathText(dir.path() / "dangling"), 1},
      {Int(1), 0},
  };
  for (const auto& [path, kind] : probes) EXPECT_EQ(page.Value(u"pathExisted", {path}), Int(kind)) << ScriptValueToJson(path);

  // A file that does not exist yet counts as writable when its folder is, and the probe must not
  // leave it behind. A folder is not a writable file.
  EXPECT_EQ(page.Value(u"testFolderWritable", {PathText(dir.path())}), Bool(true));
  EXPECT_EQ(page.Value(u"testFolderWritable", {PathText(dir.path() / "missing")}), Bool(false));
  EXPECT_EQ(page.Value(u"testFileWritable", {PathText(dir.path() / "ten.bin")}), Bool(true));
  EXPECT_EQ(page.Value(u"testFileWritable", {PathText(dir.path() / "new.bin")}), Bool(true));
  EXPECT_FALSE(fs::exists(dir.path() / "new.bin"));
  EXPECT_EQ(page.Value(u"testFileWritable", {PathText(dir.path())}), Bool(false));
  EXPECT_EQ(page.Value(u"testFileWritable", {Null()}), Bool(false));
}

}  // namespace
