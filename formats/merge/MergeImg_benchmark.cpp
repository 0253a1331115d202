// Three sprite containers of 300 frames of 256 x 256 pixels merged, against
// numpy doing the same in the same run: reading the containers, inflating
// the frames, laying them over each other with the same single-precision
// blend, compressing the merged frames (zlib's default level) and writing the
// merged container to memory. Goal: at least 2 times faster by the wall
// clock. Both sides run on one thread; each takes its best of kRounds rounds,
// and each one's processor time is printed beside (on a busy machine the
// steadier figure).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "common/testing/ToolRuns.h"
#include "formats/archive/Vro.h"
#include "formats/options/ExtractOptions.h"

namespace {

constexpr int kRounds = 3;
const char* const kScript = "tests/spriteedit/sprite_edit_bench.py";

}  // namespace

int main() {
  testing_support::TempDir dir;
  if (testing_support::RunPythonFile(kScript, {"merge-build", dir.path().string()}) != 0) {
    std::fprintf(stderr, "cannot build the benchmark's containers\n");
    return 1;
  }
  double wall = 1e9, cpu = 1e9;
  uint32_t size = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = testing_support::ProcessorSecondsSoFar();
    std::vector<std::shared_ptr<KaIStream>> streams;
    for (int s = 0; s < 3; ++s) {
      const auto bytes = testing_support::ReadFileBytes(dir.path() / ("s" + std::to_string(s) + ".img"));
      auto stream = std::make_shared<KaMemStream>();
      stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
      streams.push_back(stream);
    }
    KaMemStream out;
    Vro vro;
    if (!vro.MergeImg({}, std::vector<VRO_EXOPT>(3), out, streams, 2, {})) {
      std::fprintf(stderr, "the merge failed: %s\n", vro.LastError().c_str());
      return 1;
    }
    wall = std::min(wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu = std::min(cpu, testing_support::ProcessorSecondsSoFar() - startCpu);
    size = out.GetSize();
  }
  std::string out;
  if (testing_support::RunPythonFile(kScript, {"merge", dir.path().string(), std::to_string(kRounds)}, &out) != 0)
    return 1;
  double numpyWall = 0, numpyCpu = 0;
  std::istringstream(out) >> numpyWall >> numpyCpu;
  std::printf("3 sources of 300 frames of 256 x 256 merged, best of %d rounds, one thread each (goal: wall-clock "
              "ratio at least 2)\n",
              kRounds);
  std::printf("%-20s %10s %8s %12s %8s\n", "", "wall s", "ratio", "processor s", "ratio");
  std::printf("%-20s %10.3f %8s %12.3f %8s\n", "numpy (float32)", numpyWall, "", numpyCpu, "");
  std::printf("%-20s %10.3f %8.2f %12.3f %8.2f   (%u bytes)\n", "MergeImg", wall, numpyWall / wall, cpu,
              numpyCpu / cpu, size);
  return 0;
}
