#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Helpers for the tests of every layer.
namespace testing_support {

// A fresh folder under the system's temporary folder (or under parent),
// removed with the object.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of name inside the folder, as UTF-16 text.
  std::u16string Wide(const std::string& name) const;
  std::string Narrow(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Every file and folder under root (links not followed), relative, folders
// with a '/' at the end, sorted.
std::vector<std::string> TreeEntries(const std::filesystem::path& root);

// Runs /usr/bin/python3 with the given script text and arguments; returns its
// exit code and fills out with what it printed on standard output.
int RunPython(const std::string& script, const std::vector<std::string>& args, std::string* out = nullptr);

// Runs a Python file of the source tree (a path relative to it) as its main
// module with the given arguments; like RunPython otherwise.
int RunPythonFile(const std::string& relative, const std::vector<std::string>& args, std::string* out = nullptr);

// What a command printed on standard output, and its exit code (-1 when it
// could not run or did not exit).
struct CommandOutput {
  std::string text;
  int status = -1;
};

// Runs a shell command line.
CommandOutput RunCommand(const std::string& command);

// Runs a python3 script whose one argument is a file holding input.
CommandOutput RunPythonOnText(const std::string& script, const std::string& input);

// The folder of the source tree (for fixture builders under tests/).
std::filesystem::path SourceDir();

}  // namespace testing_support
