// 300 frames of 256 x 256 pixels replaced from PNG files (sprite-like
// pictures made by Pillow), against Python doing the same decoding with
// Pillow and zlib compression (default level) of the same frames in the same
// run. Goal: at least 3 times faster by the wall clock.
//
// Our side does more than the peer: it also builds the new container, writes
// the archive beside the old one, syncs it to the disk and swaps it in. It
// prepares the pictures on several threads (the peer on one), so its
// single-thread figure is printed too, and beside the wall clock each side's
// processor time over all its threads (on a busy machine the steadier
// figure). Each side takes its best of kRounds rounds; our side starts each
// round from a fresh copy of the archive.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/TestSupport.h"
#include "common/testing/ToolRuns.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/spriteedit/ImportThreads.h"

namespace {

constexpr uint32_t kFrames = 300;
constexpr int kRounds = 3;
const char* const kScript = "tests/spriteedit/sprite_edit_bench.py";

struct Seconds {
  double wall = 1e9;
  double cpu = 1e9;
};

// The best of kRounds imports with the given number of threads.
bool Ours(const testing_support::TempDir& dir, unsigned threads, Seconds& best) {
  SetPictureImportThreads(threads);
  std::vector<uint32_t> frames;
  for (uint32_t i = 0; i < kFrames; ++i) frames.push_back(i);
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::copy_file(dir.path() / "bench.vro", dir.path() / "work.vro",
                               std::filesystem::copy_options::overwrite_existing);
    Vro vro;
    if (!vro.Open(dir.Wide("work.vro")) || !vro.Parse()) return false;
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = testing_support::ProcessorSecondsSoFar();
    if (!vro.ModifyTextures(frames, u"a.img", 7, dir.Wide("frames"), 0, {})) {
      std::fprintf(stderr, "the import failed: %s\n", vro.LastError().c_str());
      return false;
    }
    best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    best.cpu = std::min(best.cpu, testing_support::ProcessorSecondsSoFar() - startCpu);
  }
  SetPictureImportThreads(0);
  return true;
}

}  // namespace

int main() {
  testing_support::TempDir dir;
  if (testing_support::RunPythonFile(kScript, {"import-build", dir.path().string()}) != 0) {
    std::fprintf(stderr, "cannot build the benchmark's pictures\n");
    return 1;
  }
  Seconds threaded, single, pillow;
  std::string out;
  if (!Ours(dir, 0, threaded) || !Ours(dir, 1, single) ||
      testing_support::RunPythonFile(kScript, {"import", dir.path().string(), std::to_string(kRounds)}, &out) != 0)
    return 1;
  std::istringstream(out) >> pillow.wall >> pillow.cpu;
  std::printf("%u frames of 256 x 256 from PNG files, best of %d rounds (goal: wall-clock ratio at least 3)\n",
              kFrames, kRounds);
  std::printf("%-30s %10s %8s %12s %8s\n", "", "wall s", "ratio", "processor s", "ratio");
  const auto row = [&](const char* name, const Seconds& s) {
    std::printf("%-30s %10.3f %8.2f %12.3f %8.2f\n", name, s.wall, pillow.wall / s.wall, s.cpu, pillow.cpu / s.cpu);
  };
  row("Pillow + zlib (one thread)", pillow);
  row("ModifyTextures (threads)", threaded);
  row("ModifyTextures (one thread)", single);
  return 0;
}
