#pragma once

// Running independent tools from tests (header only; tests include it).

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#ifndef ZAN_PYTHON
#define ZAN_PYTHON "/usr/bin/python3"
#endif

namespace test_command {

// The standard output of a shell command and its exit status.
struct Output {
  std::string text;
  int status = -1;
};

inline Output Run(const std::string& command) {
  Output out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.text.append(buffer, n);
  out.status = pclose(pipe);
  return out;
}

// A temporary file holding content, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/zan-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    path_ = name;
    ok_ = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ok_ = close(fd) == 0 && ok_;
  }
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

// Runs a Python program (the system's python3) with a file holding input as
// its one argument.
inline Output RunPython(const std::string& program, const std::string& input) {
  const TempFile script(program);
  const TempFile data(input);
  if (!script.ok() || !data.ok()) return {};
  return Run(std::string(ZAN_PYTHON) + " '" + script.path() + "' '" + data.path() + "'");
}

}  // namespace test_command
