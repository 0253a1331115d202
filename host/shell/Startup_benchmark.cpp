// Start-up: the time from starting the program to the page's "clientReady",
// against a bare Qt WebEngine program (bench/BareWebEngine.cpp) that shows
// the same page from the same scheme, measured in the same run, the two
// started in turn. Both run offscreen and are ended once the page is ready.
//
// Then the bridge: the bench page calls a native function 5000 times in one
// script and prints the median and 99th percentile of one call, and the
// time of all 5000.
//
// Goals: start-up at most 1.3 times the bare program's; a call's median
// under 0.3 ms.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;

struct Outcome {
  double seconds = -1;
  std::string lines;  // what the program wrote up to the marker
};

// Starts argv with env added; waits until a line of its stderr contains
// marker; kills it.
Outcome TimeUntil(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& marker) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  Outcome outcome;
  char buffer[4096];
  const auto deadline = start + std::chrono::seconds(60);
  while (true) {
    pollfd wait = {pipeFds[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.lines.append(buffer, static_cast<size_t>(n));
    if (outcome.lines.find(marker) != std::string::npos) {
      outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(pipeFds[0]);
  return outcome;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string Run(const std::string& command) { return testing_support::RunCommand(command).text; }

}  // namespace

int main() {
  const fs::path build = fs::path(ZAN_BUILD_DIR);
  const fs::path source = testing_support::SourceDir();
  testing_support::TempDir program, runtime, config;
  ::chmod(runtime.path().c_str(), 0700);
  const fs::path pack = source / "tests/e2e/pack";
  const fs::path benchPack = program.path() / "bench-pack";
  fs::create_directories(program.path() / "uipaks");
  fs::copy(pack, benchPack, fs::copy_options::recursive);
  fs::copy_file(source / "host/shell/bench/bridge.htm", benchPack / "bridge.htm");
  Run("cd '" + benchPack.string() + "' && zip -q -r -X -D -P k '" + (program.path() / "uipaks/p.zpk").string() + "' .");
  const std::string tool = (build / "host/zan_pin_tool").string();
  const std::string options =
      " Zan_Carvester/uipaks/folder=uipaks Zan_Carvester/uipaks/filename=*.zpk Zan_Carvester/uipaks/key=k"
      " Zan_Carvester/name=z Zan_Carvester/extension=zan_carvester.js";
  Run(tool + " file '" + (program.path() / "public.pin").string() + "' 0x5C3E8A17" + options +
      " Zan_Carvester/appurl=client://zan_carvester/ui/index.htm");
  fs::create_hard_link(build / "host/Zan_Carvester", program.path() / "Zan_Carvester");

  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
                                  "SDL_AUDIODRIVER=dummy",     "ZAN_NONINTERACTIVE=1",
                                  "ZAN_DEBUG=1",               "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                  "XDG_CONFIG_HOME=" + config.path().string()};
  const std::string handoff = "XDG_RUNTIME_DIR='" + runtime.path().string() + "' " + tool + " handoff";

  Run(handoff + " Zan_Carvester/appurl=client://zan_carvester/ui/bridge.htm");
  Outcome bridge = TimeUntil({(program.path() / "Zan_Carvester").string()}, env, "bridge done");
  const size_t at = bridge.lines.find("bridge median");
  if (bridge.seconds < 0 || at == std::string::npos) {
    std::fprintf(stderr, "the bridge page did not finish:\n%s\n", bridge.lines.c_str());
    return 1;
  }
  const std::string line = bridge.lines.substr(at, bridge.lines.find('\n', at) - at);
  std::printf("synchronous bridge call from the page (goal: median under 0.3 ms):\n  %s\n", line.c_str());
  Run(handoff);
  std::vector<double> ours, bare;
  for (int round = 0; round < kRounds; ++round) {
    Outcome a = TimeUntil({(program.path() / "Zan_Carvester").string()}, env, "[INFO]Page ready");
    Outcome b = TimeUntil({(build / "host/shell/bare_webengine").string(), pack.string()}, env, "ready");
    if (a.seconds < 0 || b.seconds < 0) {
      std::fprintf(stderr, "a page did not call clientReady within 60 s (%s):\n%s\n", a.seconds < 0 ? "Zan_Carvester" : "bare",
                   (a.seconds < 0 ? a.lines : b.lines).c_str());
      return 1;
    }
    ours.push_back(a.seconds);
    bare.push_back(b.seconds);
  }
  std::printf("start to clientReady, median of %d (offscreen, one process each, started in turn):\n", kRounds);
  std::printf("  Zan_Carvester     %7.1f ms\n", Median(ours) * 1000);
  std::printf("  bare WebEngine    %7.1f ms\n", Median(bare) * 1000);
  std::printf("  ratio             %7.2f (goal: at most 1.3)\n", Median(ours) / Median(bare));

  return 0;
}
