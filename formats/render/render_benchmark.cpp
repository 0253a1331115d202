// Rendering and PNG encoding of 300 frames of 256 x 256 pixels from DXT5,
// A8R8G8B8 and palette containers, against Pillow decoding the same stored
// frames and saving them as PNG in the same run. Goals: at least 3 times
// Pillow's frames per second at level 0 (frames served to the page) and 2
// times at level 6 (extraction, zlib's default level against Pillow's
// default), both by the wall clock and per processor second.
//
// Both sides render and encode each frame on one thread (Pillow's PNG
// encoder and ours alike). The processor time of each side is measured
// beside its wall-clock time, over all of its threads, so the figures per
// processor second are the honest one-core comparison and the column
// "cores" shows how many processors our side kept busy. Each side takes its
// best of kRounds rounds, so that other work on the machine weighs on
// neither side's figure.
//
// Every frame allocates a few buffers of a quarter megabyte (the stored data
// inflated, the picture, the PNG file), which glibc's default settings hand
// back to the system after each frame, so that a good part of the time goes
// to page faults. The benchmarks run twice: with the default allocator
// settings, which the goals are judged on, and with freed memory kept (mmap
// threshold 32 MiB, trim threshold 128 MiB) as a program may set at start-up.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/png/PngCodec.h"
#include "formats/render/PictureBuffer.h"

namespace {

constexpr uint32_t kFrames = 300;
constexpr int kRounds = 3;
testing_support::TempDir* benchDir = nullptr;

int RunBenchScript(const std::vector<std::string>& args, std::string* out) {
  return testing_support::RunPythonFile("tests/pictures/render_bench.py", args, out);
}

// One pass renders every frame of the entry and encodes it; the archive is
// parsed again first, so textures are decoded in every pass.
void RenderAndEncode(benchmark::State& state, const char16_t* entry, int level) {
  Vro vro;
  if (!vro.Open(benchDir->Wide("bench.vro"))) {
    state.SkipWithError("cannot open the archive");
    return;
  }
  uint64_t written = 0;
  for (auto _ : state) {
    if (!vro.Parse()) {
      state.SkipWithError("cannot parse the archive");
      return;
    }
    for (uint32_t i = 0; i < kFrames; ++i) {
      PictureBuffer picture;
      KaMemStream png;
      if (!vro.ExtractPictureToStream(entry, i, picture, nullptr) ||
          !EncodePng(png, picture.pixels.Data(), picture.width, picture.height, level)) {
        state.SkipWithError(vro.LastError().c_str());
        return;
      }
      written += png.GetSize();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
  state.counters["png_bytes"] = static_cast<double>(written) / (static_cast<double>(state.iterations()) * kFrames);
}

struct Result {
  double framesPerSecond = 0;
  double framesPerCpuSecond = 0;
  double pngBytes = 0;
};

// Keeps the best round (by the wall clock) of each benchmark, its frames per
// processor second and its file sizes.
class ResultReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto bytes = run.counters.find("png_bytes");
      if (run.run_type == Run::RT_Aggregate || bytes == run.counters.end() || run.real_accumulated_time <= 0 ||
          run.cpu_accumulated_time <= 0) {
        continue;
      }
      const double frames = static_cast<double>(run.iterations) * kFrames;
      Result& best = results[run.run_name.function_name];
      const double rate = frames / run.real_accumulated_time;
      if (rate > best.framesPerSecond) best = {rate, frames / run.cpu_accumulated_time, bytes->second.value};
    }
  }
  std::map<std::string, Result> results;
};

std::map<std::string, Result> RunAll() {
  ResultReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return reporter.results;
}

}  // namespace

BENCHMARK_CAPTURE(RenderAndEncode, dxt5.img/0, u"dxt5.img", 0)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(kRounds);
BENCHMARK_CAPTURE(RenderAndEncode, argb.img/0, u"argb.img", 0)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(kRounds);
BENCHMARK_CAPTURE(RenderAndEncode, palette.img/0, u"palette.img", 0)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(kRounds);
BENCHMARK_CAPTURE(RenderAndEncode, dxt5.img/6, u"dxt5.img", -1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(kRounds);
BENCHMARK_CAPTURE(RenderAndEncode, argb.img/6, u"argb.img", -1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(kRounds);
BENCHMARK_CAPTURE(RenderAndEncode, palette.img/6, u"palette.img", -1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(kRounds);

int main(int argc, char** argv) {
  testing_support::TempDir dir;
  benchDir = &dir;
  if (RunBenchScript({"build", dir.path().string()}, nullptr) != 0) {
    std::fprintf(stderr, "cannot build the benchmark's archive\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  std::printf("== default allocator settings\n");
  const auto plain = RunAll();
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  std::printf("== freed memory kept\n");
  const auto kept = RunAll();
  benchmark::Shutdown();

  std::string pillow;
  if (RunBenchScript({"pillow", dir.path().string(), std::to_string(kRounds)}, &pillow) != 0) {
    std::fprintf(stderr, "Pillow's measurement failed\n");
    return 1;
  }
  std::printf("\nframes per second (best of %d rounds) by the wall clock and per processor second, ratios to Pillow "
              "(goals: 3 at level 0, 2 at level 6, both ways), and file sizes\n",
              kRounds);
  std::printf("%-12s %5s | %8s %8s %6s | %8s %8s %6s %5s | %8s %6s | %11s %9s\n", "entry", "level", "Pillow", "ours",
              "ratio", "Pillow/p", "ours/p", "ratio", "cores", "kept", "ratio", "Pillow size", "our size");
  std::istringstream lines(pillow);
  std::string entry;
  int level = 0;
  double theirs = 0, theirsCpu = 0, theirBytes = 0;
  while (lines >> entry >> level >> theirs >> theirsCpu >> theirBytes) {
    const std::string name = "RenderAndEncode/" + entry + "/" + std::to_string(level);
    if (!plain.count(name) || !kept.count(name)) continue;
    const Result& ours = plain.at(name);
    const double keptRate = kept.at(name).framesPerSecond;
    std::printf("%-12s %5d | %8.1f %8.1f %6.2f | %8.1f %8.1f %6.2f %5.2f | %8.1f %6.2f | %11.0f %9.0f\n",
                entry.c_str(), level, theirs, ours.framesPerSecond, ours.framesPerSecond / theirs, theirsCpu,
                ours.framesPerCpuSecond, ours.framesPerCpuSecond / theirsCpu,
                ours.framesPerSecond / ours.framesPerCpuSecond, keptRate, keptRate / theirs, theirBytes,
                ours.pngBytes);
  }
  return 0;
}
