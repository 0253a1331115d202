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
#include "formats/testing/BenchArchive.h"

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
    dir = formats_testing::BenchFolder("zan-extract-bench");
    archive = dir / "bench.vro";
    tree = dir / "tree";
    bytes = formats_testing::WriteBenchArchive(archive, kEntries, kTarget, VroNameForm::kPlain);
    WriteTree();
    ::sync();  // no write-back of the new files during the runs
  }
  ~Setup() { fs::remove_all(dir); }

  // The archive's entries as files under tree, for cp -r.
  void WriteTree() {
    std::ifstream in(archive, std::ios::binary);
    Vro vro;
    if (!vro.Open(Utf8ToWide(archive.string())) || !vro.Parse()) std::abort();
    std::vector<char> block(1 << 20);
    for (const auto& entry : vro.subFiles()) {
      const fs::path file = tree / WideToUtf8(entry->fullPath);
      fs::create_directories(file.parent_path());
      std::ofstream out(file, std::ios::binary);
      in.seekg(entry->offset);
      for (uint32_t done = 0; done < entry->size;) {
        const uint32_t n = std::min<uint32_t>(entry->size - done, static_cast<uint32_t>(block.size()));
        in.read(block.data(), n);
        out.write(block.data(), n);
        done += n;
      }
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
