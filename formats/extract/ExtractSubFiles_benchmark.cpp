// Raw extraction of every entry of a 1 GiB archive against cp copying the
// same archive, measured in the same run from the same (cached) file.
// The ratio printed at the end is our throughput over cp's: the goal is at
// least 0.9.
//
// BENCH_FOLDER chooses where the archive and the copies go (default: the
// system's temporary folder); it needs about 3 GiB.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/ToolRuns.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/options/ExtractOptions.h"
#include "formats/testing/BenchArchive.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEntries = 2048;
constexpr uint64_t kTarget = uint64_t{1} << 30;

struct Setup {
  fs::path dir = formats_testing::BenchFolder("zan-extract-bench");
  fs::path archive = dir / "bench.vro";
  uint64_t bytes = 0;
  std::vector<double> cpSeconds, oursSeconds;

  // Entries of 64 KiB to 960 KiB (1 GiB in all), plain names in 32 folders.
  Setup() {
    bytes = formats_testing::WriteBenchArchive(archive, kEntries, kTarget, VroNameForm::kPlain);
    ::sync();  // no write-back of the new archive during the runs
  }
  ~Setup() { fs::remove_all(dir); }
};

Setup* setup = nullptr;

// Seconds that cp takes to copy the archive.
double TimeCp() {
  const fs::path copy = setup->dir / "copy.vro";
  fs::remove(copy);
  const auto start = std::chrono::steady_clock::now();
  if (!testing_support::RunTool("/bin/cp", {"cp", setup->archive.string(), copy.string()})) return -1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove(copy);
  return seconds;
}

// Each iteration copies the archive with cp, then extracts every entry; the
// iteration's time is the extraction's, cp's goes to the summary.
void BM_ExtractSubFiles(benchmark::State& state) {
  Vro archive;
  if (!archive.Open(Utf8ToWide(setup->archive.string())) || !archive.Parse()) {
    state.SkipWithError("the archive does not open");
    return;
  }
  std::vector<std::u16string> names;
  archive.GetSubFileList(names);
  VRO_EXOPT options;
  options.flags = EXOPT_EXTRACTPATH;
  const fs::path out = setup->dir / "out";
  TimeCp();  // the first run of each pays for cold metadata
  for (auto _ : state) {
    const double cp = TimeCp();
    if (cp < 0) {
      state.SkipWithError("cp failed");
      return;
    }
    setup->cpSeconds.push_back(cp);
    fs::remove_all(out);
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    if (!archive.ExtractSubFiles(names, Utf8ToWide(out.string()), &options, {})) {
      state.SkipWithError(("extraction failed: " + archive.LastError()).c_str());
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    setup->oursSeconds.push_back(seconds);
    fs::remove_all(out);
    ::sync();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * setup->bytes));
}

BENCHMARK(BM_ExtractSubFiles)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup s;
  setup = &s;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double cp = testing_support::Median(s.cpSeconds), ours = testing_support::Median(s.oursSeconds);
  if (cp > 0 && ours > 0) {
    std::printf("raw extraction of %u entries (%.0f MiB), medians: cp %.0f ms, ours %.0f ms; "
                "throughput ratio ours / cp = %.2f (goal >= 0.90)\n",
                kEntries, s.bytes / 1048576.0, cp * 1000, ours * 1000, cp / ours);
  }
  return 0;
}
