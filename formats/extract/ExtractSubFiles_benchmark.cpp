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

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEntries = 2048;
constexpr uint64_t kTarget = uint64_t{1} << 30;

struct Setup {
  fs::path dir;
  fs::path archive;
  uint64_t bytes = 0;
  std::vector<double> cpSeconds, oursSeconds;

  Setup() {
    const char* base = std::getenv("BENCH_FOLDER");
    dir = fs::path(base ? base : fs::temp_directory_path().string()) / "zan-extract-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    archive = dir / "bench.vro";
    Write();
    ::sync();  // no write-back of the new archive during the runs
  }
  ~Setup() { fs::remove_all(dir); }

  // Entries of 64 KiB to 960 KiB (1 GiB in all), plain names in 32 folders.
  void Write() {
    std::vector<uint32_t> sizes(kEntries);
    for (uint32_t i = 0; i < kEntries; ++i) sizes[i] = (64 + (i * 37) % 897) * 1024;
    uint64_t total = 0;
    for (uint32_t s : sizes) total += s;
    sizes.back() += static_cast<uint32_t>(kTarget - total);  // exactly 1 GiB of entries
    std::ofstream out(archive, std::ios::binary);
    out.write("TessilPack_Bill\0", 16);
    out.write(reinterpret_cast<const char*>(&kEntries), 4);
    uint32_t offset = 20 + 264 * kEntries;
    for (uint32_t i = 0; i < kEntries; ++i) {
      char field[256] = {};
      std::snprintf(field, sizeof field, "data/folder%02u/entry_%04u.bin", i % 32, i);
      out.write(reinterpret_cast<const char*>(&offset), 4);
      out.write(reinterpret_cast<const char*>(&sizes[i]), 4);
      out.write(field, sizeof field);
      offset += sizes[i];
    }
    std::vector<char> block(1 << 20);
    uint32_t x = 1;
    for (char& c : block) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    for (uint32_t s : sizes) {
      for (uint32_t done = 0; done < s;) {
        const uint32_t n = std::min<uint32_t>(s - done, static_cast<uint32_t>(block.size()));
        out.write(block.data(), n);
        done += n;
      }
      bytes += s;
    }
  }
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
