/*
 * Builds zip packs for the tests by writing each file into a temporary staging folder and running
 * the zip command there, and runs the Python pack tool. Both build one shell command line, so
 * every path, name, argument and password goes through Quoted first. MakeUiPack stops the test on
 * a nonzero status, while RunPackTool only records the failure and still returns the output.
 */
#include "host/testing/UiPacks.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/testing/TestSupport.h"

namespace host_testing {

namespace {

// Wraps text in single quotes for the shell; a quote inside becomes '\'' (close, escaped quote,
// reopen), so it stays literal: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void MakeUiPack(const std::filesystem::path& pack, const std::vector<PackFile>& files, const PackOptions& options) {
  testing_support::TempDir staging;
  std::string names;
  for (const PackFile& file : files) {
    const std::filesystem::path path = staging.path() / file.name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << file.bytes;
    names += " " + Quoted(file.name);
  }
  // zip adds to an existing archive, so an old pack is removed first and the new one holds only
  // these files.
  std::filesystem::remove(pack);
  // -X leaves out extra file attributes and -D adds no directory entries, so the pack lists only
  // the files, in the order given. The pack path is made absolute because the command runs after
  // the cd.
  std::string command = "cd " + Quoted(staging.path().string()) + " && zip -q -X -D";
  if (options.store) command += " -0";
  if (!options.password.empty()) command += " -P " + Quoted(options.password);
  command += " " + Quoted(std::filesystem::absolute(pack).string()) + names;
  const testing_support::CommandOutput result = testing_support::RunCommand(command);
  ASSERT_EQ(result.status, 0) << command;
}

std::string RunPackTool(const std::vector<std::string>& args) {
  std::string command = "python3 " + Quoted((testing_support::SourceDir() / "tests" / "uipack" / "uipack_tools.py").string());
  for (const std::string& arg : args) command += " " + Quoted(arg);
  const testing_support::CommandOutput result = testing_support::RunCommand(command);
  EXPECT_EQ(result.status, 0) << command;
  std::string text = result.text;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace host_testing
