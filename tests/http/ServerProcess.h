#pragma once

// Runs one of the test servers of this folder (header only: the HTTP tests and
// the download benchmark include it).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace http_test {

// Starts /usr/bin/python3 with a script of tests/http and its arguments, with
// pipes to its standard input and from its standard output, and reads the one
// line of "key=value" pairs the script prints once it serves. Closing its
// standard input tells the script to stop its servers; the destructor does
// that and waits for it (killing it after 10 s). The scripts also end when
// the process that started them dies.
class ServerProcess {
 public:
  ServerProcess(const std::string& sourceDir, const std::string& script, const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string path = sourceDir + "/tests/http/" + script;
    std::vector<std::string> words{"/usr/bin/python3", path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    if (error != 0) {
      ::close(out[0]);
      pid_ = 0;
      throw std::runtime_error("cannot start " + path);
    }
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    std::istringstream report(line);
    for (std::string word; report >> word;) {
      const size_t eq = word.find('=');
      if (eq != std::string::npos) values_[word.substr(0, eq)] = word.substr(eq + 1);
    }
    if (values_.count("port")) return;
    Shutdown();
    throw std::runtime_error(script + " did not start: \"" + line + "\"");
  }

  ~ServerProcess() { Shutdown(); }

  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // A value of the script's report ("port", "tls_port", "ca", "log"); empty
  // when it gave none.
  std::string Value(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
  }
  std::string Url(const std::string& path, const std::string& portKey = "port",
                  const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + Value(portKey) + path;
  }

 private:
  void Shutdown() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ <= 0) return;
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  int input_ = -1;
  std::map<std::string, std::string> values_;
};

}  // namespace http_test
