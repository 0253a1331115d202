// Replacing one 1 MiB entry of a 1 GiB archive of 2048 entries (encoded
// names) and swapping the new archive in, against cp copying the same archive
// in the same run. Both read the archive from the page cache and write a new
// 1 GiB file beside it. Where they differ: the rebuild also syncs the new
// file and its folder to the disk before and after the swap (so that a power
// loss cannot leave a damaged archive), parses the new archive twice and
// keeps the old one as a backup link until then; so the peer is cp followed
// by an fsync of its copy, and cp alone is printed beside it. The goal is at
// most 1.1 times the synced copy.
//
// BENCH_FOLDER chooses where the archive and the copies go (default: the
// system's temporary folder); it needs about 3 GiB.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/testing/ToolRuns.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/testing/BenchArchive.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kEntries = 2048;
constexpr uint64_t kTotal = uint64_t{1} << 30;
constexpr uint32_t kReplaced = 1000;

struct Setup {
  fs::path dir = formats_testing::BenchFolder("zan-rebuild-bench");
  fs::path archive = dir / "bench.vro";
  std::vector<double> cp, cpSynced, ours;

  Setup() {
    formats_testing::WriteBenchArchive(archive, kEntries, kTotal, VroNameForm::kEncoded);
    ::sync();
  }
  ~Setup() { fs::remove_all(dir); }
};

Setup* setup = nullptr;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// cp of the archive, then an fsync of the copy; records both times.
bool TimeCp() {
  const fs::path copy = setup->dir / "copy.vro";
  fs::remove(copy);
  ::sync();
  const auto start = Clock::now();
  if (!testing_support::RunTool("/bin/cp", {"cp", setup->archive.string(), copy.string()})) return false;
  const double copied = Since(start);
  const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) return false;
  ::close(fd);
  setup->cp.push_back(copied);
  setup->cpSynced.push_back(Since(start));
  fs::remove(copy);
  return true;
}

void BM_ReplaceOneEntry(benchmark::State& state) {
  Vro vro;
  if (!vro.Open(Utf8ToWide(setup->archive.string())) || !vro.Parse()) {
    state.SkipWithError("the archive does not open");
    return;
  }
  const std::u16string name = vro.GetSubFileAt(kReplaced)->fullPath;
  uint32_t round = 0;
  for (auto _ : state) {
    if (!TimeCp()) {
      state.SkipWithError("cp failed");
      return;
    }
    auto replacement = std::make_shared<KaMemStream>(1u << 20);
    std::memset(replacement->Data(), static_cast<int>('a' + round++ % 26), 1u << 20);
    ::sync();
    const auto start = Clock::now();
    if (!vro.ReplaceSubFileData(name, replacement, {})) {
      state.SkipWithError(("the rebuild failed: " + vro.LastError()).c_str());
      return;
    }
    const double seconds = Since(start);
    state.SetIterationTime(seconds);
    setup->ours.push_back(seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}

BENCHMARK(BM_ReplaceOneEntry)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup s;
  setup = &s;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double cp = testing_support::Median(s.cp), synced = testing_support::Median(s.cpSynced),
               ours = testing_support::Median(s.ours);
  if (cp > 0 && ours > 0) {
    std::printf(
        "one 1 MiB entry of %u (1 GiB) replaced and swapped in, medians: cp %.0f ms, cp + fsync %.0f ms, "
        "ours %.0f ms; ours / (cp + fsync) = %.2f (goal <= 1.10), ours / cp = %.2f\n",
        kEntries, cp * 1000, synced * 1000, ours * 1000, ours / synced, ours / cp);
  }
  return 0;
}
