// Raw extraction of every entry of a 1 GiB archive (2048 entries in 32
// folders), measured in the same run from the same cached files against two
// peers that use one thread each:
// - cp -r of a folder tree holding the same 2048 files: the same output, and
//   the same work but for reading the bytes from 2048 files instead of one;
// - cp of the archive itself: one file out instead of 2048, which costs the
//   file system much less, so the harder peer.
// Ours runs with its default 4 copy threads and again with one (everything
// on the calling thread). The ratios printed at the end are our throughput
// over each peer's, beside the processor time of every side: the goal is at
// least 0.9, threaded and single-threaded.
//
// BENCH_FOLDER chooses where the files and the copies go (default: the
// system's temporary folder); it needs about 4 GiB.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/ToolRuns.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/extract/ExtractThreads.h"
#include "formats/options/ExtractOptions.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEntries = 2048;
constexpr uint64_t kTarget = uint64_t{1} << 30;

// Wall-clock and processor seconds of each run of one side.
struct Runs {
  std::vector<double> seconds, processor;
};

struct Setup {
  fs::path dir;
  fs::path archive;
  fs::path tree;  // the entries as files, where extraction puts them
  uint64_t bytes = 0;
  Runs cpTree, cpArchive;
  std::map<unsigned, Runs> ours;  // by copy threads

  Setup() {
    const char* base = std::getenv("BENCH_FOLDER");
    dir = fs::path(base ? base : fs::temp_directory_path().string()) / "zan-extract-bench";
    fs::remove_all(dir);
    fs::create_directories(dir);
    archive = dir / "bench.vro";
    tree = dir / "tree";
    Write();
    ::sync();  // no write-back of the new archive during the runs
  }
  ~Setup() { fs::remove_all(dir); }

  // Entries of 64 KiB to 960 KiB (1 GiB in all), plain names in 32 folders;
  // the same entries as files under tree.
  void Write() {
    std::vector<uint32_t> sizes(kEntries);
    for (uint32_t i = 0; i < kEntries; ++i) sizes[i] = (64 + (i * 37) % 897) * 1024;
    uint64_t total = 0;
    for (uint32_t s : sizes) total += s;
    sizes.back() += static_cast<uint32_t>(kTarget - total);  // exactly 1 GiB of entries
    std::vector<std::string> names(kEntries);
    for (uint32_t i = 0; i < kEntries; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "data/folder%02u/entry_%04u.bin", i % 32, i);
      names[i] = name;
    }
    std::ofstream out(archive, std::ios::binary);
    out.write("TessilPack_Bill\0", 16);
    out.write(reinterpret_cast<const char*>(&kEntries), 4);
    uint32_t offset = 20 + 264 * kEntries;
    for (uint32_t i = 0; i < kEntries; ++i) {
      char field[256] = {};
      names[i].copy(field, sizeof field - 1);
      out.write(reinterpret_cast<const char*>(&offset), 4);
      out.write(reinterpret_cast<const char*>(&sizes[i]), 4);
      out.write(field, sizeof field);
      offset += sizes[i];
    }
    std::vector<char> block(1 << 20);
    uint32_t x = 1;
    for (char& c : block) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    for (uint32_t i = 0; i < kEntries; ++i) {
      fs::create_directories((tree / names[i]).parent_path());
      std::ofstream file(tree / names[i], std::ios::binary);
      for (uint32_t done = 0; done < sizes[i];) {
        const uint32_t n = std::min<uint32_t>(sizes[i] - done, static_cast<uint32_t>(block.size()));
        out.write(block.data(), n);
        file.write(block.data(), n);
        done += n;
      }
      bytes += sizes[i];
    }
  }
};

Setup* setup = nullptr;

// Runs a peer and records its times; the copy it made goes before and after.
bool RunPeer(const std::vector<std::string>& args, const fs::path& copy, Runs* runs) {
  fs::remove_all(copy);
  ::sync();
  double processor = 0;
  const auto start = std::chrono::steady_clock::now();
  if (!testing_support::RunTool("/bin/cp", args, &processor)) return false;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(copy);
  ::sync();
  if (runs) {
    runs->seconds.push_back(seconds);
    runs->processor.push_back(processor);
  }
  return true;
}

bool RunPeers(bool record) {
  const fs::path copy = setup->dir / "copy";
  return RunPeer({"cp", "-r", setup->tree.string(), copy.string()}, copy, record ? &setup->cpTree : nullptr) &&
         RunPeer({"cp", setup->archive.string(), copy.string()}, copy, record ? &setup->cpArchive : nullptr);
}

// Each iteration runs both peers, then extracts every entry with
// state.range(0) copy threads; the iteration's time is the extraction's, the
// peers' go to the summary.
void BM_ExtractSubFiles(benchmark::State& state) {
  Vro archive;
  if (!archive.Open(Utf8ToWide(setup->archive.string())) || !archive.Parse()) {
    state.SkipWithError("the archive does not open");
    return;
  }
  const auto threads = static_cast<unsigned>(state.range(0));
  SetExtractCopyThreads(threads);
  std::vector<std::u16string> names;
  archive.GetSubFileList(names);
  VRO_EXOPT options;
  options.flags = EXOPT_EXTRACTPATH;
  const fs::path out = setup->dir / "out";
  RunPeers(false);  // the first run of each pays for cold metadata
  Runs& ours = setup->ours[threads];
  for (auto _ : state) {
    if (!RunPeers(true)) {
      state.SkipWithError("cp failed");
      return;
    }
    fs::remove_all(out);
    ::sync();
    const double processor = testing_support::ProcessorSecondsSoFar();
    const auto start = std::chrono::steady_clock::now();
    if (!archive.ExtractSubFiles(names, Utf8ToWide(out.string()), &options, {})) {
      state.SkipWithError(("extraction failed: " + archive.LastError()).c_str());
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    ours.seconds.push_back(seconds);
    ours.processor.push_back(testing_support::ProcessorSecondsSoFar() - processor);
    fs::remove_all(out);
    ::sync();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * setup->bytes));
}

BENCHMARK(BM_ExtractSubFiles)->ArgName("threads")->Arg(4)->Arg(1)->UseManualTime()->Iterations(7)->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup s;
  setup = &s;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  using testing_support::Median;
  const double tree = Median(s.cpTree.seconds), archive = Median(s.cpArchive.seconds);
  std::printf("raw extraction of %u entries (%.0f MiB) into 32 folders, medians of wall-clock (processor) time:\n"
              "  cp -r of the same files: %.0f ms (%.0f ms); cp of the archive: %.0f ms (%.0f ms)\n",
              kEntries, s.bytes / 1048576.0, tree * 1000, Median(s.cpTree.processor) * 1000, archive * 1000,
              Median(s.cpArchive.processor) * 1000);
  for (const auto& [threads, runs] : s.ours) {
    const double ours = Median(runs.seconds);
    if (tree <= 0 || archive <= 0 || ours <= 0) continue;
    std::printf("  ours with %u copy thread%s: %.0f ms (%.0f ms); throughput ratio ours / cp -r = %.2f, "
                "ours / cp = %.2f (goal >= 0.90)\n",
                threads, threads == 1 ? "" : "s", ours * 1000, Median(runs.processor) * 1000, tree / ours,
                archive / ours);
  }
  return 0;
}
