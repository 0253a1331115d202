// Start-up: the time from starting the program to the page's "clientReady",
// against a bare Qt WebEngine program (bench/BareWebEngine.cpp) that shows
// the same page from the same scheme, measured in the same run, the two
// started in turn (in alternating order). Both run offscreen and are ended
// once the page is ready. The machine is shared, so the fastest start of
// each is printed beside the median.
//
// The bridge: the bench page calls a native function 5000 times in one
// script and prints the median and 99th percentile of one call (the page's
// clock counts in steps of 0.1 ms), and the time of all 5000.
//
// Worker reports (bench/ReportRoundTrip.h): the round trip of one report from
// a worker to the page's callback and its answer back, against the same call
// made with a bare runJavaScript, in this process.
//
// Goals: start-up at most 1.3 times the bare program's; a call's median
// under 0.3 ms; a report as close to the bare runJavaScript as Qt allows.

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
#include "host/shell/bench/ReportRoundTrip.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;
constexpr int kReports = 3000;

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

// The value below which the share p of values lies.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(values.size() * p))];
}

double Fastest(const std::vector<double>& values) { return Percentile(values, 0); }
double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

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
  for (const char* page : {"bridge.htm", "reports.htm"}) {
    fs::copy_file(source / "host/shell/bench" / page, benchPack / page);
  }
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
                                  "XDG_CONFIG_HOME=" + config.path().string(),
                                  "XDG_DATA_HOME=" + (config.path() / "data").string()};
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
    const auto timeOurs = [&] {
      return TimeUntil({(program.path() / "Zan_Carvester").string()}, env, "[INFO]Page ready");
    };
    const auto timeBare = [&] {
      return TimeUntil({(build / "host/shell/bare_webengine").string(), pack.string()}, env, "ready");
    };
    Outcome a, b;
    if (round % 2 == 0) {
      a = timeOurs();
      b = timeBare();
    } else {
      b = timeBare();
      a = timeOurs();
    }
    if (a.seconds < 0 || b.seconds < 0) {
      std::fprintf(stderr, "a page did not call clientReady within 60 s (%s):\n%s\n",
                   a.seconds < 0 ? "Zan_Carvester" : "bare", (a.seconds < 0 ? a.lines : b.lines).c_str());
      return 1;
    }
    ours.push_back(a.seconds * 1000);
    bare.push_back(b.seconds * 1000);
  }
  std::printf("start to clientReady, %d starts each (offscreen, one process each, started in turn):\n", kRounds);
  std::printf("  Zan_Carvester     median %7.1f ms, fastest %7.1f ms\n", Median(ours), Fastest(ours));
  std::printf("  bare WebEngine    median %7.1f ms, fastest %7.1f ms\n", Median(bare), Fastest(bare));
  std::printf("  ratio             median %7.2f,    fastest %7.2f (goal: at most 1.3)\n", Median(ours) / Median(bare),
              Fastest(ours) / Fastest(bare));
  std::fflush(stdout);

  const ReportTimes reports = MeasureReportRoundTrips(program.path(), kReports);
  if (!reports.error.empty()) {
    std::fprintf(stderr, "%s\n", reports.error.c_str());
    return 1;
  }
  std::printf("a worker's report to the page's callback and the answer back, %d each, interleaved (one process):\n",
              kReports);
  std::printf("  through the bridge    median %6.1f us, 99th percentile %7.1f us\n", Median(reports.bridge),
              Percentile(reports.bridge, 0.99));
  std::printf("  bare runJavaScript    median %6.1f us, 99th percentile %7.1f us\n", Median(reports.bare),
              Percentile(reports.bare, 0.99));
  std::printf("  ratio                 median %6.2f (the bare call has no taskbar progress and no callback table)\n",
              Median(reports.bridge) / Median(reports.bare));
  return 0;
}
