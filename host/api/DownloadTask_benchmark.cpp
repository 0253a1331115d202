// The download worker of "addDownloadTask" against the bare downloader it
// drives, aria2c and curl, in the same run, on a file from a local nginx
// (started here, on 127.0.0.1):
//
// - with a rate limit per connection, where a download mostly waits: time
//   and processor time of the worker without a callback (it sleeps until
//   the transfer ends), with a callback that answers at once (progress
//   reports about ten times a second), HttpDownloader alone with the
//   worker's ten connections, and `aria2c -x10 -s10` (ten connections too;
//   it opens a connection per 1 MiB piece, which nginx's limit lets go
//   faster at first). Goals: the worker's time within 1.05 times the bare
//   downloader's, its processor time within 1.5 times aria2c's;
// - without a limit: the same, HttpDownloader with one connection (the
//   single-connection figure) and curl (one connection); goal: the worker's
//   throughput at least 0.9 of curl's.
//
// The median of three runs of each; every output is checked against the
// file by SHA-256; the page cache is written back before each run. Not run
// in CI.
//
//   DownloadTask_benchmark [size in MiB, default 256] [rate per connection, default 8m]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/digest/Digest.h"
#include "common/testing/BenchmarkFile.h"
#include "common/testing/ToolRuns.h"
#include "common/text/Utf.h"
#include "host/api/DownloadTask.h"
#include "host/core/ArchiveRegistry.h"
#include "host/workers/WorkThreadManager.h"
#include "tests/http/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = fs::path(__FILE__).parent_path().parent_path().parent_path();

// A page that answers every report at once with 0.
class QuickPage final : public PagePort {
 public:
  void PostCall(const PageCallTarget&, std::vector<ScriptValue>, Answered answered) override {
    ++calls;
    answered({PageAnswer::Integer, 0});
  }
  void ReleaseFunction(uint64_t) override {}
  void PostTaskbarProgress(bool, int32_t) override {}
  int calls = 0;
};

std::string FileDigest(const fs::path& path) {
  std::string digest;
  if (!FileSha256(Utf8ToWide(path.string()), digest)) return "unreadable";
  return digest;
}

struct Figures {
  double seconds = -1;    // negative: failed or wrong bytes
  double processor = 0;   // processor seconds, all threads
};

// A run inside this process.
Figures InProcess(const std::function<bool()>& run) {
  const double cpu = testing_support::ProcessorSecondsSoFar();
  const auto begin = std::chrono::steady_clock::now();
  const bool ok = run();
  Figures figures{std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                  testing_support::ProcessorSecondsSoFar() - cpu};
  if (!ok) figures.seconds = -1;
  return figures;
}

// A tool as a process of its own.
Figures Process(std::vector<std::string> args) {
  Figures figures;
  const auto begin = std::chrono::steady_clock::now();
  const std::string program = args.front();
  const bool ok = testing_support::RunTool(program, std::move(args), &figures.processor);
  figures.seconds = ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() : -1;
  return figures;
}

bool Worker(const std::string& url, const fs::path& out, bool withCallback, int* reports) {
  WorkThreadManager workers;
  ArchiveRegistry archives;
  QuickPage page;
  std::optional<PageCallTarget> callback;
  if (withCallback) callback = PageCallTarget(std::u16string(u"onDownload"));
  {
    ReportChannel channel(page, callback, workers);
    RunDownloadTask(channel, archives, {Utf8ToWide(url), Utf8ToWide(out.string()), u"", u""});
  }
  if (reports) *reports = page.calls;
  return true;
}

bool Bare(const std::string& url, const fs::path& out, uint32_t connections) {
  HttpDownloader downloader;
  downloader.SetConnectionCount(connections);
  downloader.SetOutputFile(Utf8ToWide(out.string()));
  if (!downloader.Start(Utf8ToWide(url).c_str(), nullptr)) return false;
  downloader.WaitForManager();
  return downloader.IsSucceeded();
}

struct Tool {
  const char* name;
  std::function<Figures(const std::string& url, const fs::path& out)> run;
};

std::vector<Tool> Tools(int& reports) {
  return {
      {"worker, no callback", [](const std::string& u, const fs::path& o) {
         return InProcess([&] { return Worker(u, o, false, nullptr); });
       }},
      {"worker, callback", [&reports](const std::string& u, const fs::path& o) {
         return InProcess([&] { return Worker(u, o, true, &reports); });
       }},
      {"HttpDownloader x10", [](const std::string& u, const fs::path& o) {
         return InProcess([&] { return Bare(u, o, 10); });
       }},
      {"HttpDownloader x1", [](const std::string& u, const fs::path& o) {
         return InProcess([&] { return Bare(u, o, 1); });
       }},
      {"aria2c -x10 -s10", [](const std::string& u, const fs::path& o) {
         return Process({"/usr/bin/aria2c", "-x10", "-s10", "-k1M", "-q", "--allow-overwrite=true",
                         "--auto-file-renaming=false", "-d", o.parent_path().string(), "-o", o.filename().string(), u});
       }},
      {"curl", [](const std::string& u, const fs::path& o) {
         return Process({"/usr/bin/curl", "-s", "--fail", "-o", o.string(), u});
       }},
  };
}

// Three runs of every tool on url, in turns; the median figures (by time)
// in the tools' order.
std::vector<Figures> Round(const char* title, const std::string& url, const std::vector<Tool>& tools,
                           const fs::path& work, const std::string& expected, double mebibytes) {
  constexpr int kRuns = 3;
  std::printf("\n%s: %s\n", title, url.c_str());
  std::vector<std::vector<Figures>> runs(tools.size());
  for (int run = 0; run < kRuns; ++run) {
    for (size_t i = 0; i < tools.size(); ++i) {
      const fs::path out = work / "out.bin";
      ::sync();
      Figures figures = tools[i].run(url, out);
      if (FileDigest(out) != expected) figures.seconds = -1;
      fs::remove(out);
      runs[i].push_back(figures);
    }
  }
  std::vector<Figures> all;
  for (size_t i = 0; i < tools.size(); ++i) {
    std::ranges::sort(runs[i], {}, &Figures::seconds);
    const Figures figures = runs[i].front().seconds < 0 ? runs[i].front() : runs[i][kRuns / 2];
    const Tool& tool = tools[i];
    std::printf("  %-20s %8.2f s %9.1f MiB/s %8.2f s of processor%s\n", tool.name, figures.seconds,
                mebibytes / figures.seconds, figures.processor, figures.seconds < 0 ? "   FAILED or wrong bytes" : "");
    all.push_back(figures);
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const std::string rate = argc > 2 ? argv[2] : "8m";
  const fs::path work = fs::temp_directory_path() / ("zan-download-bench-" + std::to_string(::getpid()));
  fs::create_directories(work / "root");
  const fs::path file = work / "root" / "big.bin";
  if (!testing_support::MakeCachedNoiseFile(file.string(), mebibytes << 20)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }
  const std::string expected = FileDigest(file);
  int reports = 0;
  int status = 0;
  {
    http_test::ServerProcess nginx(kSourceDir.string(), "nginx_server.py", {(work / "root").string(), "--rate", rate});
    const double size = static_cast<double>(mebibytes);
    const std::vector<Tool> tools = Tools(reports);
    // One connection would take ten times as long under the limit: those
    // two run without it only.
    const std::vector<Tool> parallel = {tools[0], tools[1], tools[2], tools[4]};
    const auto limited = Round(("rate limit " + rate + "/s per connection").c_str(), nginx.Url("/slow/big.bin"),
                               parallel, work, expected, size);
    std::printf("  (the callback got %d reports in its last run)\n", reports);
    const auto open = Round("no rate limit", nginx.Url("/files/big.bin"), tools, work, expected, size);

    std::printf("\nratios (goal in brackets)\n");
    const bool ran = std::all_of(limited.begin(), limited.end(), [](const Figures& f) { return f.seconds > 0; }) &&
                     std::all_of(open.begin(), open.end(), [](const Figures& f) { return f.seconds > 0; });
    if (!ran) {
      std::printf("  a run failed: no ratios\n");
      status = 1;
    } else {
      const double time = limited[0].seconds / limited[2].seconds;
      const double timeCallback = limited[1].seconds / limited[2].seconds;
      const double cpu = limited[0].processor / limited[3].processor;
      const double cpuCallback = limited[1].processor / limited[3].processor;
      const double throughput = open[5].seconds / open[0].seconds;
      std::printf("  rate limit: time / bare downloader's, no callback   %5.2f  [<= 1.05] %s\n", time,
                  time <= 1.05 ? "met" : "MISSED");
      std::printf("  rate limit: time / bare downloader's, callback      %5.2f  [<= 1.05] %s\n", timeCallback,
                  timeCallback <= 1.05 ? "met" : "MISSED");
      std::printf("  rate limit: time / aria2c's                         %5.2f\n", limited[0].seconds / limited[3].seconds);
      std::printf("  rate limit: processor time / aria2c's, no callback  %5.2f  [<= 1.50] %s\n", cpu,
                  cpu <= 1.5 ? "met" : "MISSED");
      std::printf("  rate limit: processor time / aria2c's, callback     %5.2f  [<= 1.50] %s\n", cpuCallback,
                  cpuCallback <= 1.5 ? "met" : "MISSED");
      std::printf("  no limit:   throughput / curl's                     %5.2f  [>= 0.90] %s\n", throughput,
                  throughput >= 0.9 ? "met" : "MISSED");
      std::printf("  no limit:   throughput / aria2c's                   %5.2f\n", open[4].seconds / open[0].seconds);
    }
  }
  fs::remove_all(work);
  return status;
}
