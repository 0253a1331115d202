// "zanka_ExtractSubFiles" of every entry of a 1 GiB archive, called as the
// page calls it (through the dispatcher, with a page callback that receives a
// report for every entry and answers at once; and without one, the call
// waiting for its worker), against cp copying the same archive, in the same
// run from the same cached file. Goal: at least 0.9 times cp's throughput.
// The copies run on the extraction's few copy threads; cp is one process.
//
// BENCH_FOLDER chooses where the archive and the copies go (default: the
// system's temporary folder); it needs about 3 GiB.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"
#include "common/testing/ToolRuns.h"
#include "common/text/Utf.h"
#include "formats/testing/BenchArchive.h"
#include "host/api/BenchmarkPage.h"
#include "host/api/ScriptApi.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptDispatcher.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  fs::path dir;
  fs::path archive;
  testing_support::TempDir folder;
  std::mutex mutex;
  std::condition_variable ended;
  int finals = 0;
  size_t reports = 0;
  // The page answers every report at once and counts the final ones.
  BenchmarkPage page{[this](const std::vector<ScriptValue>& args) {
    std::lock_guard lock(mutex);
    ++reports;
    if (args.size() >= 7 && (args[1].ToUint32() & 0x20000000u) != 0) {
      ++finals;
      ended.notify_all();
    }
    return PageAnswer{PageAnswer::Integer, 0};
  }};
  ZANKaCore core{Settings(folder)};
  ScriptDispatcher dispatcher{core, page, MakeScriptFunctionTable()};
  std::vector<double> cpSeconds, pageSeconds, blockingSeconds;

  static ZANKaCoreSettings Settings(const testing_support::TempDir& folder) {
    ZANKaCoreSettings settings;
    settings.programFolder = folder.Wide("");
    return settings;
  }

  Setup() {
    dir = formats_testing::BenchFolder("zan-page-extract-bench");
    archive = dir / "bench1g.vro";
    testing_support::RunPythonFile("tests/api/api_fixtures.py", {"--bench", dir.string()});
    ::sync();  // no write-back of the new archive during the runs
  }
  ~Setup() { fs::remove_all(dir); }
};

Setup* setup = nullptr;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds that cp takes to copy the archive.
double TimeCp() {
  const fs::path copy = setup->dir / "copy.vro";
  fs::remove(copy);
  const auto start = std::chrono::steady_clock::now();
  if (!testing_support::RunTool("/bin/cp", {"cp", setup->archive.string(), copy.string()})) return -1;
  const double seconds = Since(start);
  fs::remove(copy);
  ::sync();
  return seconds;
}

std::vector<ScriptValue> ExtractArgs(const fs::path& out) {
  return {ScriptValue::String(Utf8ToWide(setup->archive.string())), ScriptValue::String(u""),
          ScriptValue::String(Utf8ToWide(out.string())), ScriptValue::String(u"EXTRACTPATH")};
}

// One extraction with a page callback: from the call to the page's receipt
// of the final report.
bool ExtractFromPage(const fs::path& out) {
  std::vector<ScriptValue> args = ExtractArgs(out);
  args.push_back(ScriptValue::Function(1, u"function () {}"));
  std::unique_lock lock(setup->mutex);
  const int before = setup->finals;
  lock.unlock();
  if (!setup->dispatcher.Call(u"zanka_ExtractSubFiles", std::move(args)).value.ToBoolean()) return false;
  lock.lock();
  setup->ended.wait(lock, [&] { return setup->finals > before; });
  return true;
}

bool ExtractBlocking(const fs::path& out) {
  return setup->dispatcher.Call(u"zanka_ExtractSubFiles", ExtractArgs(out)).value == ScriptValue::Int32(0);
}

template <typename Extract>
void Measure(benchmark::State& state, Extract extract, std::vector<double>& seconds) {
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
    if (!extract(out)) {
      state.SkipWithError("the extraction failed");
      return;
    }
    const double taken = Since(start);
    state.SetIterationTime(taken);
    seconds.push_back(taken);
    fs::remove_all(out);
    ::sync();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) << 30);
}

void BM_ExtractFromPage(benchmark::State& state) { Measure(state, ExtractFromPage, setup->pageSeconds); }
void BM_ExtractBlocking(benchmark::State& state) { Measure(state, ExtractBlocking, setup->blockingSeconds); }

BENCHMARK(BM_ExtractFromPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractBlocking)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup s;
  setup = &s;
  if (s.dispatcher.Call(u"zanka_ParseFile", {ScriptValue::String(Utf8ToWide(s.archive.string()))}).value !=
      ScriptValue::Int32(1)) {
    std::fprintf(stderr, "the archive does not open\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double cp = testing_support::Median(s.cpSeconds);
  const double page = testing_support::Median(s.pageSeconds), blocking = testing_support::Median(s.blockingSeconds);
  if (cp > 0 && page > 0 && blocking > 0) {
    std::printf("1 GiB in 2048 entries, medians: cp %.0f ms; from the page with a callback %.0f ms "
                "(%zu reports in all), ratio ours / cp = %.2f; without a callback %.0f ms, ratio %.2f "
                "(goal >= 0.90)\n",
                cp * 1000, page * 1000, s.reports, cp / page, blocking * 1000, cp / blocking);
  }
  return 0;
}
