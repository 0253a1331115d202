// Copying a file with KaIStream::CopyFrom between two file streams against
// cp on the same file in the same run, the two taking turns. Both read the
// source from the page cache (it is read once before the first round) and
// write a new file in the same folder without syncing it; each copy is
// removed after its round. Our side's time includes opening both files and
// closing the new one; cp is started as a process and pays its start-up
// (about a millisecond, well under 1% of a copy of this size).
//
//   KaBaseFileStream_benchmark [--size=BYTES] [--dir=FOLDER] [--rounds=N]
//
// Defaults: 512 MiB, $TMPDIR or /tmp, median of 5 rounds. Goal: at least
// 0.8 of cp's throughput.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "common/testing/ToolRuns.h"
#include "common/text/Utf.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  uint64_t size = uint64_t{512} << 20;
  std::string dir;
  int rounds = 5;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  const char* tmp = std::getenv("TMPDIR");
  options.dir = tmp && *tmp ? tmp : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--size=", 0) == 0) options.size = std::strtoull(arg.c_str() + 7, nullptr, 0);
    else if (arg.rfind("--dir=", 0) == 0) options.dir = arg.substr(6);
    else if (arg.rfind("--rounds=", 0) == 0) options.rounds = std::max(1, std::atoi(arg.c_str() + 9));
    else return false;
  }
  // The stream API reaches files just below 4 GiB.
  return options.size > 0 && options.size < (uint64_t{1} << 32);
}

// Writes size bytes of noise, no two mebibytes alike, and reads them back
// so that both sides find the file in the page cache.
bool MakeSource(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  uint64_t x = 88172645463325252ull;
  bool ok = true;
  for (uint64_t done = 0; ok && done < size;) {
    for (uint64_t& w : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size() * 8, size - done));
    ok = ::write(fd, block.data(), n) == static_cast<ssize_t>(n);
    done += n;
  }
  off_t at = 0;
  for (ssize_t n; ok && (n = ::pread(fd, block.data(), block.size() * 8, at)) > 0;) at += n;
  return ::close(fd) == 0 && ok;
}

double CopyOurs(const std::string& source, const std::string& copy, uint64_t size) {
  const auto start = Clock::now();
  KaIFileStream in(Utf8ToWide(source));
  KaOFileStream out(Utf8ToWide(copy));
  out.CopyFrom(in);
  if (!out.Close() || out.LastError().size() || std::filesystem::file_size(copy) != size) {
    std::fprintf(stderr, "our copy failed: %s\n", out.LastError().c_str());
    return -1;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double CopyCp(const std::string& source, const std::string& copy, uint64_t size) {
  const auto start = Clock::now();
  if (!testing_support::RunTool("/bin/cp", {"cp", source, copy}) || std::filesystem::file_size(copy) != size) {
    std::fprintf(stderr, "cp failed\n");
    return -1;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--size=BYTES below 4 GiB] [--dir=FOLDER] [--rounds=N]\n", argv[0]);
    return 2;
  }
  const std::string base = options.dir + "/zan-copy-benchmark-" + std::to_string(::getpid());
  const std::string source = base + ".bin", copy = base + ".copy";
  if (!MakeSource(source, options.size)) {
    std::fprintf(stderr, "cannot write %s: %s\n", source.c_str(), std::strerror(errno));
    ::unlink(source.c_str());
    return 1;
  }
  std::vector<double> ours, cp;
  bool ok = true;
  for (int r = 0; ok && r < options.rounds; ++r) {
    ours.push_back(CopyOurs(source, copy, options.size));
    ::unlink(copy.c_str());
    cp.push_back(CopyCp(source, copy, options.size));
    ::unlink(copy.c_str());
    ok = ours.back() > 0 && cp.back() > 0;
  }
  ::unlink(source.c_str());
  if (!ok) return 1;
  const double o = testing_support::Median(ours), c = testing_support::Median(cp);
  const double mib = static_cast<double>(options.size) / (1 << 20);
  std::printf("file copy of %.0f MiB in %s, median of %d rounds taking turns: CopyFrom %.1f ms (%.0f MiB/s), "
              "cp %.1f ms (%.0f MiB/s); throughput ratio ours / cp = %.2f (goal >= 0.8)\n",
              mib, options.dir.c_str(), options.rounds, o * 1e3, mib / o, c * 1e3, mib / c, c / o);
  return 0;
}
