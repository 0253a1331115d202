// Frames served through the "client" scheme, against doing the same work
// without it, in one run:
// - first request: the scheme renders the frame and encodes it as a level-0
//   PNG, against Vro::ExtractPictureToStream and EncodePng called directly
//   on the same archive object (goal: at most 1.2 times the direct time).
//   Both sides keep the pictures of a pass, as the page's requests need the
//   bytes after the call (the scheme in its render cache, the direct side in
//   a list, both emptied before each pass), so both write into memory that
//   is new to them; the direct side also runs dropping each picture at once,
//   reusing one warm buffer, which is printed for comparison;
// - cached request: the scheme serves the PNG from its render cache and the
//   caller copies it into its buffer, against reading the same bytes from a
//   file into a buffer (goal: at most 2 times the file's time).
// The frames are 300 of 256 x 256 pixels of each of three sprite containers
// (A8R8G8B8, palette, DXT5 textures). Both sides share the archive object, so
// textures decoded by the first pass are kept for both. Files are read from
// the page cache, as the render cache is memory. One thread each; every
// figure is the best of kRounds rounds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"
#include "common/text/NumberText.h"
#include "common/text/UrlText.h"
#include "formats/png/PngCodec.h"
#include "formats/render/PictureBuffer.h"
#include "host/core/ZANKaCore.h"
#include "host/testing/BestRates.h"
#include "host/scheme/ClientScheme.h"

namespace {

constexpr uint32_t kFrames = 300;
constexpr int kRounds = 3;
testing_support::TempDir* benchDir = nullptr;
ZANKaCore* core = nullptr;

std::u16string ArchiveKey() { return benchDir->Wide("bench.vro"); }

std::u16string FrameUrl(const char16_t* entry, uint32_t frame) {
  std::u16string key = ArchiveKey(), name = entry;
  return u"client://zan_carvester/file/" + UrlEncodeComponentW(key) + u"/" + UrlEncodeComponentW(name) + u"/" +
         UIntToWString(frame);
}

std::vector<std::u16string> FrameUrls(const char16_t* entry) {
  std::vector<std::u16string> urls;
  for (uint32_t i = 0; i < kFrames; ++i) urls.push_back(FrameUrl(entry, i));
  return urls;
}

void SchemeFirstRequest(benchmark::State& state, const char16_t* entry) {
  const std::vector<std::u16string> urls = FrameUrls(entry);
  for (auto _ : state) {
    core->renderCache().Purge(0);
    for (const std::u16string& url : urls) {
      const SchemeReply reply = HandleClientRequest(*core, url, SchemeInitiator::Trusted);
      if (reply.status != 200) {
        state.SkipWithError("a frame was not served");
        return;
      }
      benchmark::DoNotOptimize(reply.body->data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}

// keep: the pictures of a pass are kept until the next pass starts.
void DirectRenderEncode(benchmark::State& state, const char16_t* entry, bool keep) {
  std::vector<KaMemStream> kept;
  kept.reserve(kFrames);
  for (auto _ : state) {
    kept.clear();
    LockedArchive archive = core->archives().GetArchive(ArchiveKey());
    for (uint32_t i = 0; i < kFrames; ++i) {
      PictureBuffer picture;
      KaMemStream png;
      if (!archive->ExtractPictureToStream(entry, i, picture, nullptr) ||
          !EncodePng(png, picture.pixels.Data(), picture.width, picture.height, 0)) {
        state.SkipWithError("a frame was not rendered");
        return;
      }
      benchmark::DoNotOptimize(png.Data());
      if (keep) kept.push_back(std::move(png));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}

void DirectKept(benchmark::State& state, const char16_t* entry) { DirectRenderEncode(state, entry, true); }
void DirectDropped(benchmark::State& state, const char16_t* entry) { DirectRenderEncode(state, entry, false); }

// The caller's buffer, as large as the largest frame.
std::vector<uint8_t>& Destination() {
  static std::vector<uint8_t> buffer(8 << 20);
  return buffer;
}

void SchemeCachedRequest(benchmark::State& state, const char16_t* entry) {
  const std::vector<std::u16string> urls = FrameUrls(entry);
  for (const std::u16string& url : urls) HandleClientRequest(*core, url, SchemeInitiator::Trusted);
  std::vector<uint8_t>& buffer = Destination();
  for (auto _ : state) {
    for (const std::u16string& url : urls) {
      const SchemeReply reply = HandleClientRequest(*core, url, SchemeInitiator::Trusted);
      std::copy(reply.body->data(), reply.body->data() + reply.body->size(), buffer.data());
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}

// The same PNG bytes as files, read whole into the buffer.
void FileRead(benchmark::State& state, const char16_t* entry) {
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < kFrames; ++i) {
    const SchemeReply reply = HandleClientRequest(*core, FrameUrl(entry, i), SchemeInitiator::Trusted);
    paths.push_back(benchDir->Narrow("frame" + std::to_string(i) + ".png"));
    std::ofstream(paths.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(reply.body->data()), static_cast<std::streamsize>(reply.body->size()));
  }
  std::vector<uint8_t>& buffer = Destination();
  for (auto _ : state) {
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      const off_t size = ::lseek(fd, 0, SEEK_END);
      const ssize_t got = ::pread(fd, buffer.data(), static_cast<size_t>(size), 0);
      ::close(fd);
      if (got != size) {
        state.SkipWithError("a file was not read");
        return;
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}

}  // namespace

#define FRAMES_BENCHMARK(function, entry)                                               \
  BENCHMARK_CAPTURE(function, entry, u## #entry)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRounds)

FRAMES_BENCHMARK(SchemeFirstRequest, argb.img);
FRAMES_BENCHMARK(DirectKept, argb.img);
FRAMES_BENCHMARK(DirectDropped, argb.img);
FRAMES_BENCHMARK(SchemeFirstRequest, palette.img);
FRAMES_BENCHMARK(DirectKept, palette.img);
FRAMES_BENCHMARK(DirectDropped, palette.img);
FRAMES_BENCHMARK(SchemeFirstRequest, dxt5.img);
FRAMES_BENCHMARK(DirectKept, dxt5.img);
FRAMES_BENCHMARK(DirectDropped, dxt5.img);
FRAMES_BENCHMARK(SchemeCachedRequest, argb.img);
FRAMES_BENCHMARK(FileRead, argb.img);

int main(int argc, char** argv) {
  testing_support::TempDir dir;
  benchDir = &dir;
  if (testing_support::RunPythonFile("tests/pictures/render_bench.py", {"build", dir.path().string()}) != 0) {
    std::fprintf(stderr, "cannot build the benchmark's archive\n");
    return 1;
  }
  ZANKaCoreSettings settings;
  settings.programFolder = dir.Wide("");
  ZANKaCore theCore(std::move(settings));
  core = &theCore;
  if (!theCore.archives().OpenArchive(ArchiveKey())) {
    std::fprintf(stderr, "cannot open the benchmark's archive\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  BestRates reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::map<std::string, double>& r = reporter.rates;

  std::printf("\nframes per second (best of %d rounds) and time ratios (ours / peer; lower is better)\n", kRounds);
  std::printf("%-26s %-12s %12s %12s %8s %6s\n", "request", "entry", "scheme", "peer", "ratio", "goal");
  auto row = [&](const char* what, const char* entry, const std::string& ours, const std::string& peer, double goal) {
    const auto a = r.find(ours + "/" + entry), b = r.find(peer + "/" + entry);
    if (a == r.end() || b == r.end()) return;
    std::printf("%-26s %-12s %12.1f %12.1f %8.2f %6s\n", what, entry, a->second, b->second, b->second / a->second,
                goal > 0 ? std::to_string(goal).substr(0, 3).c_str() : "-");
  };
  for (const char* entry : {"argb.img", "palette.img", "dxt5.img"}) {
    row("first (direct, kept)", entry, "SchemeFirstRequest", "DirectKept", 1.2);
    row("first (direct, dropped)", entry, "SchemeFirstRequest", "DirectDropped", 0);
  }
  row("cached (against a file)", "argb.img", "SchemeCachedRequest", "FileRead", 2.0);
  return 0;
}
