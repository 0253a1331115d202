// Copying a file with KaIStream::CopyFrom between two file streams against
// cp on the same file in the same run, the two taking turns. Both read the
// source from the page cache (it is read once before the first round) and
// write a new file in the same folder without syncing it; each copy is
// removed after its round. Our side's time includes opening both files and
// closing the new one; cp is started as a process and pays its start-up
// (about a millisecond, well under 1% of a copy of this size).
//
//   KaBaseFileStream_benchmark [--size=BYTES] [--dir=FOLDER] [--repeat=N]
//
// Defaults: 512 MiB, $TMPDIR or /tmp, median of 5 rounds. Goal: at least
// 0.8 of cp's throughput.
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
#include "common/testing/BenchmarkFile.h"
#include "common/testing/ToolRuns.h"
#include "common/text/Utf.h"

namespace {

using Clock = std::chrono::steady_clock;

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
  testing_support::FileBenchmarkOptions options;
  options.size = uint64_t{512} << 20;
  options.repeat = 5;
  if (!testing_support::ParseFileBenchmarkOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s %s\n", argv[0], testing_support::kFileBenchmarkUsage);
    return 2;
  }
  const std::string base = options.dir + "/zan-copy-benchmark-" + std::to_string(::getpid());
  const std::string source = base + ".bin", copy = base + ".copy";
  if (!testing_support::MakeCachedNoiseFile(source, options.size)) {
    std::fprintf(stderr, "cannot write %s: %s\n", source.c_str(), std::strerror(errno));
    ::unlink(source.c_str());
    return 1;
  }
  std::vector<double> ours, cp;
  bool ok = true;
  for (int r = 0; ok && r < options.repeat; ++r) {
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
              mib, options.dir.c_str(), options.repeat, o * 1e3, mib / o, c * 1e3, mib / c, c / o);
  return 0;
}
