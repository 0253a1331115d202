// "zanka_ModifyTextures" of 300 frames (128 x 128 pictures from 300 PNG
// files, into an archive of 15 MiB that is rebuilt and swapped in), called as
// the page calls it through the dispatcher (with a page callback that gets
// every report and answers at once, and without one, the call waiting for its
// worker), against Vro::ModifyTextures called alone on the same archive, with
// a callback that answers every report at once and without one. Each run
// edits a fresh copy of the archive, synced to the disk first; the pictures
// stay in the page cache for both sides; the sides take turns in every round,
// so that both see the machine alike. Both prepare the pictures on the
// library's threads (up to 8, ahead of the reports); the figures with one
// thread follow. Goal: the page's side takes at most 1.1 times the
// library's. The real page's figures come from tests/e2e/edit.bench.js, which
// runs this program with --library in its rounds.
//
//   FrameFunctions_benchmark                 the files made here (BENCH_FOLDER: where)
//   FrameFunctions_benchmark --library DIR   one library run of each kind on the files
//                                            of edit_fixtures.py --bench DIR

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/spriteedit/ImportThreads.h"
#include "formats/testing/BenchArchive.h"
#include "host/api/BenchmarkPage.h"
#include "host/api/ScriptApi.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptDispatcher.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 7;
constexpr char16_t kEntry[] = u"sprite/frames300.img";

struct Bench {
  fs::path dir;
  bool owned;       // the files were made here, and go with the object
  fs::path source;  // the archive as built
  fs::path copy;    // the archive each run edits
  std::u16string pictures;

  // The files of edit_fixtures.py --bench in given, or made in a folder of
  // its own when given is empty.
  explicit Bench(fs::path given) : dir(std::move(given)), owned(dir.empty()) {
    if (owned) {
      dir = formats_testing::BenchFolder("zan-modify-textures-bench");
      if (testing_support::RunPythonFile("tests/api/edit_fixtures.py", {"--bench", dir.string()}) != 0) std::abort();
    }
    source = dir / "frames300.vro";
    copy = dir / "library.vro";
    pictures = Utf8ToWide((dir / "pictures").string());
  }
  ~Bench() {
    if (owned) fs::remove_all(dir);
    fs::remove(copy);
  }

  // A fresh copy of the archive on the disk, nothing left to write back.
  void FreshCopy() const {
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    ::sync();
  }
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<uint32_t> AllFrames() {
  std::vector<uint32_t> frames(300);
  std::iota(frames.begin(), frames.end(), 0u);
  return frames;
}

// Milliseconds of the library's call alone, the archive open beforehand.
double LibraryRun(const Bench& bench, bool withReports) {
  bench.FreshCopy();
  Vro archive;
  if (!archive.Open(Utf8ToWide(bench.copy.string())) || !archive.Parse()) std::abort();
  VroCallback callback;
  if (withReports) callback = [](VRO_CALLBACK_PARAM& record) { record.answer = 0; };
  const auto start = std::chrono::steady_clock::now();
  if (!archive.ModifyTextures(AllFrames(), kEntry, 0, bench.pictures, 0, callback)) std::abort();
  return Since(start);
}

// The page of the dispatcher's runs: answers at once, tells of the final report.
struct Page {
  std::mutex mutex;
  std::condition_variable ended;
  int finals = 0;
  BenchmarkPage port{[this](const std::vector<ScriptValue>& args) {
    if (args.size() >= 7 && (args[1].ToUint32() & 0x20000000u) != 0) {
      std::lock_guard lock(mutex);
      ++finals;
      ended.notify_all();
    }
    return PageAnswer{PageAnswer::Integer, 0};
  }};
};

// Milliseconds of the page's call through the dispatcher, the archive open
// beforehand: to the final report with a callback, else to the call's answer.
double DispatcherRun(const Bench& bench, bool withReports) {
  bench.FreshCopy();
  testing_support::TempDir folder;
  ZANKaCoreSettings settings;
  settings.programFolder = folder.Wide("");
  Page page;
  ZANKaCore core(std::move(settings));
  ScriptDispatcher dispatcher(core, page.port, MakeScriptFunctionTable());
  const ScriptValue key = ScriptValue::String(Utf8ToWide(bench.copy.string()));
  if (!(dispatcher.Call(u"zanka_ParseFile", {key}).value == ScriptValue::Int32(1))) std::abort();
  std::vector<ScriptValue> args{key, ScriptValue::String(kEntry), ScriptValue::String(u""),
                                ScriptValue::String(bench.pictures)};
  if (withReports) {
    args.push_back(ScriptValue::Int32(0));
    args.push_back(ScriptValue::String(u""));
    args.push_back(ScriptValue::Function(1, u"function () {}"));
  }
  const auto start = std::chrono::steady_clock::now();
  const ScriptValue answer = dispatcher.Call(u"zanka_ModifyTextures", std::move(args)).value;
  if (withReports) {
    std::unique_lock lock(page.mutex);
    page.ended.wait(lock, [&] { return page.finals > 0; });
  } else if (!(answer == ScriptValue::Int32(0))) {
    std::abort();
  }
  return Since(start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The runs of one round, in turn; a first round fills the caches.
struct Runs {
  std::vector<std::function<double()>> runs;
  std::vector<std::vector<double>> times;

  std::vector<double> Medians() {
    times.assign(runs.size(), {});
    for (const auto& run : runs) run();
    for (int round = 0; round < kRounds; ++round) {
      for (size_t i = 0; i < runs.size(); ++i) times[i].push_back(runs[i]());
    }
    std::vector<double> medians;
    for (const auto& t : times) medians.push_back(Median(t));
    return medians;
  }
};

void Measure(const Bench& bench, const char* threads) {
  Runs runs{{[&] { return LibraryRun(bench, true); }, [&] { return DispatcherRun(bench, true); },
             [&] { return LibraryRun(bench, false); }, [&] { return DispatcherRun(bench, false); }},
            {}};
  const std::vector<double> m = runs.Medians();
  std::printf("ModifyTextures of 300 frames, %s, medians of %d rounds:\n", threads, kRounds);
  std::printf("  library alone, reports answered at once: %.1f ms\n", m[0]);
  std::printf("  through the dispatcher, a page callback answering at once: %.1f ms (%.3f x the library)\n", m[1],
              m[1] / m[0]);
  std::printf("  library alone, no reports: %.1f ms\n", m[2]);
  std::printf("  through the dispatcher, no callback: %.1f ms (%.3f x the library)\n", m[3], m[3] / m[2]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--library") == 0) {
    const Bench bench(argv[2]);
    const double reports = LibraryRun(bench, true);
    const double quiet = LibraryRun(bench, false);
    std::printf("library alone, reports answered at once: %.1f ms\nlibrary alone, no reports: %.1f ms\n", reports,
                quiet);
    return 0;
  }
  const Bench bench({});
  Measure(bench, "pictures prepared on the library's threads");
  SetPictureImportThreads(1);
  Measure(bench, "one thread");
  return 0;
}
