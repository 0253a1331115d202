/*
 * Tests the self-update file work of the launcher against real files in a temporary folder:
 * ReplaceLauncherFile and its waiting form, DeleteFileWithRetry and MakeExecutable. The
 * Installation helper writes the new launcher as NewLauncher.dat, opens the folder and keeps that
 * file open as the source, just as the running launcher's own file is kept open. Each test then
 * only arranges an old file, a link, a reader or a mark before it calls Replace. The waiting tests
 * release the holder from a second thread after 300 ms and check that the call took at least that
 * long, which shows that it waited and did not just succeed.
 */
#include "launcher/startup/SelfUpdate.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/path/ConfinedFolder.h"
#include "common/replace/StrayFiles.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/FileIdentity.h"
#include "common/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Keeps only the permission and set-id bits (07777), so the file type bits never affect a
// comparison; a failed stat leaves st zeroed and gives 0.
mode_t Mode(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The installation folder of a test, and the new launcher in it, open as
// the running launcher's file is.
struct Installation {
  // The file is written before source is opened by name, so source refers to these bytes; a failed
  // folder open is reported without stopping the test.
  explicit Installation(const TempDir& dir, const std::vector<uint8_t>& newLauncher) {
    WriteFileBytes(dir.path() / "NewLauncher.dat", newLauncher);
    std::string error;
    EXPECT_TRUE(folder.Open(dir.Wide(""), error)) << error;
    source = UniqueFd(::open((dir.path() / "NewLauncher.dat").c_str(), O_RDONLY | O_CLOEXEC));
  }
  // ReplaceLauncherFile of "Launcher" with the new launcher.
  LauncherReplacement Replace() { return ReplaceLauncherFile(folder, u"Launcher", source.Get(), why, placed); }
  ConfinedFolder folder;
  UniqueFd source;
  std::string why;
  // Receives the descriptor of the copy from each Replace; a later Replace overwrites it.
  UniqueFd placed;
};

// Counts the entries of the folder without going into subfolders, to show that no temporary or
// backup file is left beside the launcher.
size_t FilesIn(const fs::path& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++count;
  return count;
}

TEST(SelfUpdate, TheCopyTakesTheOldPlaceAndModeAndNothingElseStays) {
  TempDir dir;
  WriteFileBytes(dir.path() / "Launcher", {'o', 'l', 'd'});
  Installation installation(dir, {'n', 'e', 'w', 0, 1});
  ::chmod((dir.path() / "Launcher").c_str(), 0750);
  ::chmod((dir.path() / "NewLauncher.dat").c_str(), 0711);
  // The old file has 0750 and the source has 0711. A copy that replaces a file takes that file's
  // bits, so 0750 is expected here.
  EXPECT_EQ(installation.Replace(), LauncherReplacement::kReplaced) << installation.why;
  EXPECT_EQ(ReadFileBytes(dir.path() / "Launcher"), (std::vector<uint8_t>{'n', 'e', 'w', 0, 1}));
  EXPECT_EQ(Mode(dir.path() / "Launcher"), 0750u);
  EXPECT_EQ(IdentityOfOpenFile(installation.placed.Get()), IdentityOfFile(dir.Wide("Launcher")))
      << "placed is the copy";
  // Two entries, Launcher and NewLauncher.dat, mean the temporary copy was renamed into place and
  // the old file was not kept anywhere.
  EXPECT_EQ(FilesIn(dir.path()), 2u) << "no temporary or backup file stays";

  // Without an old file the copy can run all the same.
  fs::remove(dir.path() / "Launcher");
  // With no file at the name, the copy takes the source's mode, 0711, instead.
  EXPECT_EQ(installation.Replace(), LauncherReplacement::kReplaced) << installation.why;
  EXPECT_EQ(Mode(dir.path() / "Launcher"), 0711u);
}

// Another user who may write the folder puts a link to a file of ours at
// the launcher's name: the link is replaced by the copy, and the file it
// leads to keeps its bytes and mode.
TEST(SelfUpdate, ALinkAtTheOldPlaceIsReplacedNotWrittenThrough) {
  TempDir dir;
  WriteFileBytes(dir.path() / "private", {'m', 'i', 'n', 'e'});
  ::chmod((dir.path() / "private").c_str(), 0600);
  // Launcher is a link to private (0600). A copy written through the link would leave private
  // holding "new" with mode 0755.
  fs::create_symlink(dir.path() / "private", dir.path() / "Launcher");
  Installation installation(dir, {'n', 'e', 'w'});
  ::chmod((dir.path() / "NewLauncher.dat").c_str(), 0755);
  EXPECT_EQ(installation.Replace(), LauncherReplacement::kReplaced) << installation.why;
  EXPECT_FALSE(fs::is_symlink(dir.path() / "Launcher"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "Launcher"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  // The copy takes the source's 0755, not the 0600 of the file the link leads to.
  EXPECT_EQ(Mode(dir.path() / "Launcher"), 0755u);
  EXPECT_EQ(ReadFileBytes(dir.path() / "private"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(Mode(dir.path() / "private"), 0600u);
}

TEST(SelfUpdate, AFailedCopyLeavesTheOldLauncher) {
  TempDir dir;
  WriteFileBytes(dir.path() / "Launcher", {'o', 'l', 'd'});
  Installation installation(dir, {'n', 'e', 'w'});
  // With source closed, fstat of it fails before any copy is written, so the reason says the
  // running launcher cannot be read.
  installation.source.Reset();
  EXPECT_EQ(installation.Replace(), LauncherReplacement::kCopyFailed);
  EXPECT_NE(installation.why.find("cannot read the running launcher"), std::string::npos) << installation.why;
  EXPECT_FALSE(installation.placed);
  EXPECT_EQ(ReadFileBytes(dir.path() / "Launcher"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Still two entries: the failed attempt left no temporary file behind.
  EXPECT_EQ(FilesIn(dir.path()), 2u);
}

// A launcher reading the old file holds it; the replacement waits for it, up
// to a deadline.
TEST(SelfUpdate, TheReplacementWaitsForAReaderOfTheOldLauncher) {
  using namespace std::chrono_literals;
  TempDir dir;
  WriteFileBytes(dir.path() / "Launcher", {'o', 'l', 'd'});
  Installation installation(dir, {'n', 'e', 'w'});
  // The open reader holds a lock on the old file, which keeps HeldByAnother true until the reader
  // closes.
  KaIFileStream reader(dir.Wide("Launcher"), kStreamShareRead | kStreamShareWrite);
  ASSERT_TRUE(reader.Open());
  std::string why;
  UniqueFd placed;
  // The reader never closes within the 200 ms deadline, so the wait loop gives up and the old
  // bytes stay.
  EXPECT_EQ(ReplaceLauncherFileWhenFree(installation.folder, u"Launcher", installation.source.Get(),
                                        std::chrono::steady_clock::now() + 200ms, why, placed),
            LauncherReplacement::kSwapFailed);
  EXPECT_NE(why.find("stayed in use"), std::string::npos) << why;
  EXPECT_EQ(ReadFileBytes(dir.path() / "Launcher"), (std::vector<uint8_t>{'o', 'l', 'd'}));

  const auto begin = std::chrono::steady_clock::now();
  // Closing the reader from another thread after 300 ms lets the wait loop see the file free and
  // try again, well inside the 30 s deadline.
  std::thread done([&] {
    std::this_thread::sleep_for(300ms);
    reader.Close();
  });
  EXPECT_EQ(ReplaceLauncherFileWhenFree(installation.folder, u"Launcher", installation.source.Get(), begin + 30s, why,
                                        placed),
            LauncherReplacement::kReplaced)
      << why;
  done.join();
  // At least 300 ms shows that the call waited for the reader and did not succeed at once.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
  EXPECT_EQ(ReadFileBytes(dir.path() / "Launcher"), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

TEST(SelfUpdate, DeletingGivesUpAtOnceWhereWaitingCannotHelp) {
  TempDir dir;
  WriteFileBytes(dir.path() / "NewLauncher.dat", {1});
  fs::create_directory(dir.path() / "folder");
  EXPECT_TRUE(DeleteFileWithRetry(dir.Wide("NewLauncher.dat")));
  EXPECT_FALSE(fs::exists(dir.path() / "NewLauncher.dat"));
  EXPECT_TRUE(DeleteFileWithRetry(dir.Wide("missing"))) << "a file that is gone counts as deleted";
  const auto begin = std::chrono::steady_clock::now();
  // Deleting a folder fails with an error that waiting cannot mend, so the call returns false well
  // within 5 s although it was given 30 s.
  EXPECT_FALSE(DeleteFileWithRetry(dir.Wide("folder"), std::chrono::seconds(30)));
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

TEST(SelfUpdate, DeletingWaitsWhileAnotherLauncherUsesTheFile) {
  using namespace std::chrono_literals;
  // Another launcher (of this user or another) marks the file it runs from
  // or has just downloaded; the mark is what another process holds, here
  // through a description of its own.
  TempDir dir;
  const fs::path file = dir.path() / "NewLauncher.dat";
  WriteFileBytes(file, {1});
  // other stands for another launcher. Its own open file description carries the mark, which
  // DeleteFileWithRetry sees through a separate open.
  UniqueFd other(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(MarkInUse(other.Get()));
  // While the file is marked it is never deleted, so after 200 ms the call fails with errno EBUSY.
  EXPECT_FALSE(DeleteFileWithRetry(dir.Wide("NewLauncher.dat"), 200ms));
  EXPECT_EQ(errno, EBUSY);
  EXPECT_TRUE(fs::exists(file)) << "a file in use stays";

  const auto begin = std::chrono::steady_clock::now();
  // Dropping other's descriptor after 300 ms removes the mark, and a later try within the 30 s
  // deletes the file.
  std::thread ends([&] {
    std::this_thread::sleep_for(300ms);
    other.Reset();
  });
  EXPECT_TRUE(DeleteFileWithRetry(dir.Wide("NewLauncher.dat"), 30s));
  ends.join();
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
  EXPECT_FALSE(fs::exists(file)) << "it goes once the other launcher has let go";
}

TEST(SelfUpdate, ADownloadedLauncherCanRun) {
  TempDir dir;
  WriteFileBytes(dir.path() / "NewLauncher.dat", {1});
  ::chmod((dir.path() / "NewLauncher.dat").c_str(), 0640);
  const UniqueFd fd(::open((dir.path() / "NewLauncher.dat").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_TRUE(MakeExecutable(fd.Get()));
  // From 0640 the result adds user execute (0100) and group execute from group read shifted right
  // by two (040 >> 2 = 010): 0640 | 0100 | 010 = 0750.
  EXPECT_EQ(Mode(dir.path() / "NewLauncher.dat"), 0750u);
  // A set-id bit on the file never makes it a set-id program.
  ::chmod((dir.path() / "NewLauncher.dat").c_str(), 06640);
  EXPECT_TRUE(MakeExecutable(fd.Get()));
  // The set-id bits of 06640 are gone from the result, which is 0750 again.
  EXPECT_EQ(Mode(dir.path() / "NewLauncher.dat"), 0750u);
  // fstat of -1 fails, so no mode is changed and the result is false.
  EXPECT_FALSE(MakeExecutable(-1));
}

}  // namespace
