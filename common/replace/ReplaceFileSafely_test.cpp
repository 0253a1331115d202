#include "common/replace/ReplaceFileSafely.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "common/replace/ReplaceTestSupport.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

using replace_test::Bytes;
using replace_test::Listing;

FileWriter Writing(const std::string& text) {
  return [text](KaBaseFileStream& out, std::string&) { return out.Write(text.data(), static_cast<uint32_t>(text.size())); };
}

// Every descriptor this process holds on path is close-on-exec.
bool AllCloseOnExec(const std::string& path) {
  bool all = true;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(e.path(), ec);
    if (ec || target != path) continue;
    const int fd = std::stoi(e.path().filename().string());
    all = all && (::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  return all;
}

TEST(ReplaceFileSafely, ReplacesOrCreatesTheFile) {
  TempDir dir;
  const std::string target = dir.Narrow("settings.pin");
  for (const std::string content : {"first", "second, longer than the first"}) {
    std::u16string verified;
    bool closeOnExec = false;
    const FileWriter write = [&](KaBaseFileStream& out, std::string& error) {
      closeOnExec = AllCloseOnExec(WideToUtf8(out.Path()));
      return Writing(content)(out, error);
    };
    const FileVerifier verify = [&](const std::u16string& path, std::string&) {
      verified = path;
      return ReadFileBytes(WideToUtf8(path)) == Bytes(content);
    };
    std::string error = "stale";
    ASSERT_TRUE(ReplaceFileSafely(Utf8ToWide(target), write, verify, &error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(ReadFileBytes(target), Bytes(content));
    EXPECT_TRUE(closeOnExec);
    // The verifier saw the temporary file beside the target, which is gone.
    EXPECT_EQ(std::filesystem::path(WideToUtf8(verified)).parent_path(), dir.path());
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"settings.pin"});
  }
}

TEST(ReplaceFileSafely, ReplacesWhereALinkPoints) {
  TempDir dir;
  WriteFileBytes(dir.path() / "real.pin", Bytes("old"));
  std::filesystem::create_symlink("real.pin", dir.path() / "link.pin");
  ASSERT_TRUE(ReplaceFileSafely(dir.Wide("link.pin"), Writing("new")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.pin"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "real.pin"), Bytes("new"));
}

TEST(ReplaceFileSafely, FailureLeavesTheOldFile) {
  struct Case {
    const char* name;
    FileWriter write;
    FileVerifier verify;
    std::string target;
    const char* reason;  // part of the reported error
  };
  const FileVerifier refuse = [](const std::u16string&, std::string& error) {
    error = "parse failed";
    return false;
  };
  const Case cases[] = {
      {"writer fails with a reason",
       [](KaBaseFileStream& out, std::string& error) {
         out.Write("partial", 7);
         error = "disk full";
         return false;
       },
       {}, "old.pin", "disk full"},
      {"writer fails silently", [](KaBaseFileStream&, std::string&) { return false; }, {}, "old.pin", "cannot write"},
      {"writer's stream fails",
       [](KaBaseFileStream& out, std::string&) { return out.Seek(0xFFFFFFFF, kSeekEnd) && out.Seek(2, kSeekCurrent); },
       {}, "old.pin", "seek"},
      {"verifier refuses", Writing("new"), refuse, "old.pin", "parse failed"},
      {"verifier refuses silently", Writing("new"), [](const std::u16string&, std::string&) { return false; },
       "old.pin", "does not read back"},
      {"target is a folder", Writing("new"), {}, "folder", "is a folder"},
      {"folder is missing", Writing("new"), {}, "missing/old.pin", "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir.path() / "old.pin", Bytes("old content"));
    std::filesystem::create_directory(dir.path() / "folder");
    const auto before = Listing(dir.path());
    std::string error;
    EXPECT_FALSE(ReplaceFileSafely(dir.Wide(c.target), c.write, c.verify, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(dir.path() / "old.pin"), Bytes("old content"));
    EXPECT_EQ(Listing(dir.path()), before);
  }
}

TEST(ReplaceFileSafely, RefusesAFileThatAnotherOpenerHolds) {
  TempDir dir;
  WriteFileBytes(dir.path() / "old.pin", Bytes("old"));
  KaIFileStream holder(dir.Wide("old.pin"), kStreamShareRead);
  ASSERT_TRUE(holder.Open());
  std::string error;
  EXPECT_FALSE(ReplaceFileSafely(dir.Wide("old.pin"), Writing("new"), {}, &error));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(dir.path() / "old.pin"), Bytes("old"));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"old.pin"});
}

}  // namespace
