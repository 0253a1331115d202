// An animated GIF of 60 frames of 256 x 256 made from the same PNG files by
// our encoder and by ImageMagick's convert, measured in the same run, the two
// taking turns. Both read the PNG files, reduce each frame to at most 256
// colours without dithering (convert +dither: our quantiser does not dither)
// and write the GIF file (ours as extraction writes it: frame by frame into
// a file that takes the target's place once complete). convert is started as a process and pays its
// start-up. Wall-clock and processor time are printed for both sides, as
// convert may run on several threads (OpenMP) while ours runs on one. The
// ratios are convert's time over ours: the goal is at least 2 by the wall
// clock.
//
//   GifEncoder_benchmark [ROUNDS]   (default 5)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaBaseFileStream.h"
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

// The wall-clock and processor seconds of one making of the GIF file.
struct Times {
  double wall = -1;
  double processor = 0;
};

Times MakeGifOurs(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const double processorStart = testing_support::ProcessorSecondsSoFar();
  const bool written = ReplaceFileSafely(Utf8ToWide(path), [](KaBaseFileStream& out, std::string&) {
    GifEncoder gif(out, kSide, kSide);
    for (const std::string& png : setup->pngs) {
      KaIFileStream in(Utf8ToWide(png));
      KaMemStream pixels;
      uint32_t width = 0, height = 0;
      if (!DecodePng(in, pixels, width, height)) return false;
      if (gif.AddFrame(pixels.Data(), width, height, 0x00FF00FF, 100, 0, 0) != 0) return false;
    }
    return gif.Finish() == 0;
  });
  if (!written) return {};
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          testing_support::ProcessorSecondsSoFar() - processorStart};
}

Times MakeGifConvert(const std::string& path) {
  std::vector<std::string> args = {"convert", "-delay", "10", "-loop", "0", "-dispose", "Background", "+dither"};
  args.insert(args.end(), setup->pngs.begin(), setup->pngs.end());
  args.push_back(path);
  Times times;
  const auto start = std::chrono::steady_clock::now();
  if (!testing_support::RunTool("/usr/bin/convert", std::move(args), &times.processor)) return {};
  times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Setup s;
  setup = &s;
  std::vector<double> oursWall, oursProcessor, convertWall, convertProcessor;
  for (int r = 0; r < rounds; ++r) {
    const Times ours = MakeGifOurs(s.dir.Narrow("ours.gif"));
    const Times convert = MakeGifConvert(s.dir.Narrow("convert.gif"));
    if (ours.wall < 0 || convert.wall < 0) {
      std::fprintf(stderr, "the GIF was not made (%s)\n", ours.wall < 0 ? "ours" : "convert");
      return 1;
    }
    oursWall.push_back(ours.wall);
    oursProcessor.push_back(ours.processor);
    convertWall.push_back(convert.wall);
    convertProcessor.push_back(convert.processor);
  }
  using testing_support::Median;
  const double ow = Median(oursWall), op = Median(oursProcessor);
  const double cw = Median(convertWall), cp = Median(convertProcessor);
  std::printf("GIF of %d frames of %u x %u from PNG files, no dithering, medians of %d rounds taking turns:\n"
              "  convert: %.0f ms wall clock, %.0f ms processor, %.0f bytes\n"
              "  ours:    %.0f ms wall clock, %.0f ms processor, %.0f bytes\n"
              "  ratio convert / ours: %.2f by the wall clock (goal >= 2), %.2f by processor time\n",
              kFrames, kSide, kSide, rounds, cw * 1000, cp * 1000,
              static_cast<double>(fs::file_size(s.dir.path() / "convert.gif")), ow * 1000, op * 1000,
              static_cast<double>(fs::file_size(s.dir.path() / "ours.gif")), cw / ow, cp / op);
  return 0;
}
