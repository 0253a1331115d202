// An animated GIF of 60 frames of 256 x 256 made from the same PNG files by
// our encoder and by ImageMagick's convert, measured in the same run. Both
// read the PNG files and write the GIF file. The ratio printed at the end is
// convert's time over ours: the goal is at least 2.

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "common/testing/ToolRuns.h"
#include "common/text/Utf.h"
#include "formats/gif/GifEncoder.h"
#include "formats/png/PngCodec.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 60;
constexpr uint32_t kSide = 256;

struct Setup {
  testing_support::TempDir dir;
  std::vector<std::string> pngs;
  std::vector<double> oursSeconds, convertSeconds;

  // A sprite-like animation: a shaded ball with soft edges moving over a
  // transparent background, a few thousand colours a frame.
  Setup() {
    std::vector<uint8_t> pixels(size_t{kSide} * kSide * 4);
    for (int f = 0; f < kFrames; ++f) {
      const double cx = 128 + 70 * std::cos(f * 0.105), cy = 128 + 70 * std::sin(f * 0.105);
      for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
          uint8_t* p = &pixels[(size_t{y} * kSide + x) * 4];
          const double d = std::hypot(x - cx, y - cy);
          const double alpha = std::clamp(60.0 - d, 0.0, 1.0);
          const double light = std::clamp(1.2 - std::hypot(x - cx + 20, y - cy + 20) / 80, 0.1, 1.0);
          p[0] = static_cast<uint8_t>(80 * light + (x ^ y) % 16);
          p[1] = static_cast<uint8_t>(160 * light + f);
          p[2] = static_cast<uint8_t>(250 * light);
          p[3] = static_cast<uint8_t>(alpha * 255);
        }
      }
      char name[32];
      std::snprintf(name, sizeof name, "f%02d.png", f);
      pngs.push_back(dir.Narrow(name));
      KaOFileStream out(Utf8ToWide(pngs.back()));
      EncodePng(out, pixels.data(), kSide, kSide, -1);
    }
  }
};

Setup* setup = nullptr;

bool MakeGifOurs(const std::string& path) {
  GifEncoder gif;
  for (const std::string& png : setup->pngs) {
    KaIFileStream in(Utf8ToWide(png));
    KaMemStream pixels;
    uint32_t width = 0, height = 0;
    if (!DecodePng(in, pixels, width, height)) return false;
    if (gif.AddFrame(pixels.Data(), width, height, 0x00FF00FF, 100, 0, 0) != 0) return false;
  }
  return gif.EncodeFrames() == 0 && gif.WriteFile(Utf8ToWide(path)) == 0;
}

bool MakeGifConvert(const std::string& path) {
  std::vector<std::string> args = {"convert", "-delay", "10", "-loop", "0", "-dispose", "Background"};
  args.insert(args.end(), setup->pngs.begin(), setup->pngs.end());
  args.push_back(path);
  return testing_support::RunTool("/usr/bin/convert", std::move(args));
}

template <bool (*Make)(const std::string&)>
void Run(benchmark::State& state, std::vector<double>& seconds, const char* name) {
  const std::string out = setup->dir.Narrow(name);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!Make(out)) {
      state.SkipWithError("the GIF was not made");
      return;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    seconds.push_back(s);
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}

void BM_GifOurs(benchmark::State& state) { Run<MakeGifOurs>(state, setup->oursSeconds, "ours.gif"); }
void BM_GifConvert(benchmark::State& state) { Run<MakeGifConvert>(state, setup->convertSeconds, "convert.gif"); }

BENCHMARK(BM_GifOurs)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifConvert)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup s;
  setup = &s;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double ours = testing_support::Median(s.oursSeconds), convert = testing_support::Median(s.convertSeconds);
  if (ours > 0 && convert > 0) {
    std::printf("GIF of %d frames of %u x %u from PNG files, medians: convert %.0f ms, ours %.0f ms; "
                "speed ratio convert / ours = %.2f (goal >= 2)\n",
                kFrames, kSide, kSide, convert * 1000, ours * 1000, convert / ours);
  }
  return 0;
}
