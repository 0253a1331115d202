// The segmented downloader against aria2c and curl, measured in the same run
// on one 256 MiB file from a local nginx (started here, on 127.0.0.1):
//
// - with a per-connection rate limit, where parallel connections pay off:
//   HttpDownloader (5 connections) and `aria2c -x5 -s5 -k1M` against curl
//   (one connection); goal: at most 1.1 times aria2c's time;
// - without a limit, where only the local machine limits: goal at least 0.9
//   of curl's throughput;
// - a 1 KiB file, where the time to start, ask and finish counts: each tool
//   runs as a process of its own (this program with --fetch on our side), so
//   both sides pay their start-up; the median of 30 runs each. Goal: at most
//   2 times curl's time. Our time inside one process is printed beside it,
//   and our process's time with a single-byte code page (whose one-time
//   probe costs less than the default CP936's).
//
// Every output is checked against the file by SHA-256. Before each run the
// page cache is written back (sync), so no tool pays for another's writes; the
// unlimited round runs each tool three times and takes the median. Not run in
// CI.
//
//   HttpDownloader_benchmark [size in MiB, default 256] [rate per connection, default 16m]
//   HttpDownloader_benchmark --fetch URL FILE   (one download, for the 1 KiB round)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/digest/Digest.h"
#include "common/http/HttpDownloader.h"
#include "common/stream/KaFileStreams.h"
#include "common/text/Utf.h"
#include "tests/http/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = fs::path(__FILE__).parent_path().parent_path().parent_path();

std::string FileDigest(const fs::path& path) {
  std::string digest;
  if (!FileSha256(Utf8ToWide(path.string()), digest)) return "unreadable";
  return digest;
}

void WriteTestFile(const fs::path& path, uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<uint64_t> block(1 << 17);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (uint64_t written = 0; written < size; written += block.size() * 8) {
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(std::min<uint64_t>(block.size() * 8, size - written)));
  }
}

// Seconds one run takes, or a negative value when it failed.
double Timed(const std::function<bool()>& run) {
  const auto begin = std::chrono::steady_clock::now();
  const bool ok = run();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return ok ? seconds : -1;
}

bool Ours(const std::string& url, const fs::path& out) {
  // A new empty file opened for update, as the other tools write theirs.
  // (KaOFileStream truncates the file it opens, and on ext4 a file truncated
  // to 0 is written back to the disk when it is closed: some 100 ms for
  // 256 MiB that no other tool here pays.)
  std::ofstream(out, std::ios::binary);
  auto output = std::make_shared<KaFileStream>(Utf8ToWide(out.string()), 0);
  HttpDownloader downloader;
  downloader.SetOutputStream(output);
  if (!downloader.Start(Utf8ToWide(url).c_str(), u"")) return false;
  downloader.WaitForManager();
  if (!downloader.IsSucceeded()) std::fprintf(stderr, "HttpDownloader: %s\n", downloader.LastError().c_str());
  return downloader.IsSucceeded() && output->Close();
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Runs a program without a shell between (a shell would add its own start-up
// to every run of the small round).
bool Spawn(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

bool Aria2(const std::string& url, const fs::path& out) {
  return Shell("aria2c -x5 -s5 -k1M -q --allow-overwrite=true --auto-file-renaming=false -d '" +
               out.parent_path().string() + "' -o '" + out.filename().string() + "' '" + url + "'");
}

bool Curl(const std::string& url, const fs::path& out) {
  return Shell("curl -s --fail -o '" + out.string() + "' '" + url + "'");
}

struct Tool {
  const char* name;
  std::function<bool(const std::string&, const fs::path&)> fetch;
};

// Runs each tool `runs` times on url, in turns; the median times in the
// tools' order (negative for a tool that failed or fetched wrong bytes).
std::vector<double> Round(const char* title, const std::string& url, const std::vector<Tool>& tools, int runs,
                          const fs::path& work, const std::string& expected, double mebibytes) {
  std::printf("\n%s: %s\n", title, url.c_str());
  std::vector<std::vector<double>> times(tools.size());
  for (int run = 0; run < runs; ++run) {
    for (size_t i = 0; i < tools.size(); ++i) {
      const fs::path out = work / (std::string("out-") + tools[i].name);
      ::sync();
      const double seconds = Timed([&] { return tools[i].fetch(url, out); });
      const bool same = seconds >= 0 && FileDigest(out) == expected;
      times[i].push_back(same ? seconds : -1);
      fs::remove(out);
    }
  }
  std::vector<double> medians;
  for (size_t i = 0; i < tools.size(); ++i) {
    std::sort(times[i].begin(), times[i].end());
    const double median = times[i].front() < 0 ? -1 : times[i][times[i].size() / 2];
    std::printf("  %-16s %8.2f s %9.1f MiB/s%s\n", tools[i].name, median, mebibytes / median,
                median < 0 ? "   FAILED or wrong bytes" : "");
    medians.push_back(median);
  }
  return medians;
}

// The small round: each side started as a process per download.
void SmallRound(const std::string& url, const fs::path& work, const std::string& expected) {
  constexpr int kRuns = 30;
  const fs::path out = work / "small.out";
  const std::vector<Tool> tools = {
      {"HttpDownloader", [&](const std::string& u, const fs::path& o) {
         return Spawn({SelfPath(), "--fetch", u, o.string()});
       }},
      {"curl", [](const std::string& u, const fs::path& o) {
         return Spawn({"curl", "-s", "--fail", "-o", o.string(), u});
       }},
      {"aria2c", [](const std::string& u, const fs::path& o) {
         return Spawn({"aria2c", "-q", "--allow-overwrite=true", "--auto-file-renaming=false", "-d",
                       o.parent_path().string(), "-o", o.filename().string(), u});
       }},
      // The same process with a single-byte code page: most of what lies
      // between ours as a process and ours in-process is the legacy code
      // page's one-time probe, which any first conversion pays.
      {"ours, CP1252", [&](const std::string& u, const fs::path& o) {
         ::setenv("ZAN_CODEPAGE", "CP1252", 1);
         const bool ok = Spawn({SelfPath(), "--fetch", u, o.string()});
         ::unsetenv("ZAN_CODEPAGE");
         return ok;
       }},
      {"ours in-process", Ours},
  };
  std::printf("\n1 KiB file, each tool a process of its own (median of %d): %s\n", kRuns, url.c_str());
  std::vector<double> medians;
  for (const Tool& tool : tools) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
      const double seconds = Timed([&] { return tool.fetch(url, out); });
      times.push_back(seconds >= 0 && FileDigest(out) == expected ? seconds : 1e9);
      fs::remove(out);
    }
    std::sort(times.begin(), times.end());
    medians.push_back(times[kRuns / 2]);
    std::printf("  %-16s %8.2f ms%s\n", tool.name, medians.back() * 1000,
                medians.back() >= 1e9 ? "   FAILED or wrong bytes" : "");
  }
  const double ratio = medians[0] / medians[1];
  std::printf("  time / curl's time (both processes)   %5.2f  [<= 2.00] %s\n", ratio, ratio <= 2 ? "met" : "MISSED");
  std::printf("  time / aria2c's time                  %5.2f\n", medians[0] / medians[2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--fetch") return Ours(argv[2], argv[3]) ? 0 : 1;
  const uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  const std::string rate = argc > 2 ? argv[2] : "16m";
  const fs::path work = fs::temp_directory_path() / ("zan-http-bench-" + std::to_string(::getpid()));
  fs::create_directories(work / "root");
  const fs::path file = work / "root" / "big.bin";
  WriteTestFile(file, mebibytes << 20);
  WriteTestFile(work / "root" / "small.bin", 1024);
  const std::string expected = FileDigest(file);

  int status = 0;
  {
    http_test::ServerProcess nginx(kSourceDir.string(), "nginx_server.py",
                                   {(work / "root").string(), "--rate", rate});
    const std::vector<Tool> tools = {{"HttpDownloader", Ours}, {"aria2c -x5", Aria2}, {"curl", Curl}};
    const double size = static_cast<double>(mebibytes);

    const auto limited = Round(("rate limit " + rate + "/s per connection").c_str(), nginx.Url("/slow/big.bin"),
                               tools, 1, work, expected, size);
    const auto open = Round("no rate limit", nginx.Url("/files/big.bin"), tools, 3, work, expected, size);
    SmallRound(nginx.Url("/files/small.bin"), work, FileDigest(work / "root" / "small.bin"));

    std::printf("\nratios (goal in brackets)\n");
    if (limited[0] > 0 && limited[1] > 0 && open[0] > 0 && open[2] > 0) {
      const double toAria = limited[0] / limited[1];
      const double toCurl = open[2] / open[0];  // throughput ours / curl's
      std::printf("  rate limit: time / aria2c's time       %5.2f  [<= 1.10] %s\n", toAria,
                  toAria <= 1.1 ? "met" : "MISSED");
      std::printf("  rate limit: time / curl's time         %5.2f\n", limited[0] / limited[2]);
      std::printf("  no limit:   throughput / curl's        %5.2f  [>= 0.90] %s\n", toCurl,
                  toCurl >= 0.9 ? "met" : "MISSED");
      std::printf("  no limit:   throughput / aria2c's      %5.2f\n", open[1] / open[0]);
    } else {
      std::printf("  a run failed: no ratios\n");
      status = 1;
    }
  }
  fs::remove_all(work);
  return status;
}
