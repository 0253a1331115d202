/*
 * Test helpers: a self-removing temporary folder, whole-file byte input and output, a sorted
 * listing of a tree, and runners for Python scripts and shell commands. RunPythonFile and
 * RunPythonOnText are both built on RunPython; RunPythonOnText writes its input into a TempDir
 * that outlives the child. SourceDir gives the source tree as set by a build macro.
 */
#include "common/testing/TestSupport.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/text/Utf.h"

namespace testing_support {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  // mkdtemp replaces the X's in place and creates the folder with mode 0700, so pattern then holds
  // the real name.
  std::string pattern = (parent / "zan-test-XXXXXX").string();
  // The constructor throws rather than return an object without a folder.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are swallowed, so the destructor never throws while cleaning up.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::u16string TempDir::Wide(const std::string& name) const { return Utf8ToWide(Narrow(name)); }

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so a failed open shows up here too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> TreeEntries(const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // Each path is made relative to root, with '/' as the separator, and folders are marked with a
    // trailing '/', e.g. "sub/" and "sub/a.txt".
    out.push_back(e.path().lexically_relative(root).generic_string() + (e.is_directory() ? "/" : ""));
  }
  // Sorted because the directory iterator gives no fixed order.
  std::sort(out.begin(), out.end());
  return out;
}

int RunPython(const std::string& script, const std::vector<std::string>& args, std::string* out) {
  // Everything the child needs is made before the fork: a child of a program
  // whose other threads allocate may not allocate itself (it could wait for
  // a lock that a thread of the parent held at the fork, for ever).
  std::vector<char*> argv{const_cast<char*>(ZAN_PYTHON), const_cast<char*>("-c"), const_cast<char*>(script.c_str())};
  // The pointers point into args' strings, which the caller keeps alive until execv has copied
  // them.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // execv needs argv to end with a null pointer.
  argv.push_back(nullptr);
  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  // The child sends its stdout into the pipe and closes both original ends. If execv fails,
  // _exit(127) ends the child without running the parent's exit handlers.
  if (pid == 0) {
    ::dup2(pipefd[1], 1);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    ::execv(ZAN_PYTHON, argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  std::string text;
  char buf[65536];
  // The pipe is read to EOF before waitpid, so a child that prints more than the pipe holds is not
  // blocked. EOF comes only because the parent closed its write end above.
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = std::move(text);
  // A child killed by a signal reports -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunPythonFile(const std::string& relative, const std::vector<std::string>& args, std::string* out) {
  // The script's path becomes the first argument passed to Python.
  std::vector<std::string> all = {(SourceDir() / relative).string()};
  all.insert(all.end(), args.begin(), args.end());
  // With -c, Python's sys.argv[0] is "-c". Dropping it makes the file path argv[0], as if the file
  // had been run directly, and run_path then executes it as __main__.
  return RunPython("import runpy, sys\nsys.argv = sys.argv[1:]\nrunpy.run_path(sys.argv[0], run_name='__main__')", all,
                   out);
}

CommandOutput RunCommand(const std::string& command) {
  CommandOutput out;
  // popen runs the line through the shell; if it cannot start, the result keeps its empty text and
  // status -1.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.text.append(buffer, n);
  // pclose gives a wait status, decoded the same way as in RunPython.
  const int status = ::pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

CommandOutput RunPythonOnText(const std::string& script, const std::string& input) {
  TempDir dir;
  // The input is written to a file named "input" in a fresh folder. The folder is removed when dir
  // goes out of scope, after RunPython has returned.
  WriteFileBytes(dir.path() / "input", std::vector<uint8_t>(input.begin(), input.end()));
  CommandOutput out;
  out.status = RunPython(script, {dir.Narrow("input")}, &out.text);
  return out;
}

// ZAN_SOURCE_DIR is a macro fixed when the tests are compiled.
std::filesystem::path SourceDir() { return ZAN_SOURCE_DIR; }

}  // namespace testing_support
