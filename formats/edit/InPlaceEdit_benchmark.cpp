// Renaming one entry of an archive of 4999 entries with encoded names,
// against a SHA-256 of the same index bytes, in memory, in the same run: the
// index digest that every rename refreshes is most of the work. Where they
// differ: the rename also reads the index back from the file (page cache),
// writes the name field and the digest, and indexes the names again. The
// goal is at most 1.5 times the digest.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/digest/Digest.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/IndexDigest.h"
#include "formats/testing/Fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_RenameIn4999(benchmark::State& state) {
  testing_support::TempDir dir;
  const std::filesystem::path path = dir.path() / "bench.vro";
  std::filesystem::copy_file(formats_testing::Fixtures::Path("bench/bench.vro"), path);
  Vro vro;
  if (!vro.Open(Utf8ToWide(path.string())) || !vro.Parse() || !(vro.flags() & VRO_NAMES_ENCODED)) {
    state.SkipWithError("the archive does not open");
    return;
  }
  const uint32_t n = static_cast<uint32_t>(vro.subFiles().size());
  const std::vector<uint8_t> file = testing_support::ReadFileBytes(path);
  const std::vector<uint8_t> index(file.begin(), file.begin() + static_cast<long>(IndexDigestCovered(n)));
  const std::u16string names[2] = {vro.GetSubFileAt(2500)->fullPath, u"sprite/renamed/entry.img"};
  double rename = 0;
  double digest = 0;
  uint32_t round = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::string sha;
    BufferSha256(index.data(), static_cast<uint32_t>(index.size()), sha);
    benchmark::DoNotOptimize(sha.data());
    digest += Since(start);
    start = Clock::now();
    if (!vro.RenameSubFile(names[round % 2], names[(round + 1) % 2])) {
      state.SkipWithError(("the rename failed: " + vro.LastError()).c_str());
      return;
    }
    rename += Since(start);
    ++round;
  }
  state.counters["x_sha256"] = rename / digest;
}
BENCHMARK(BM_RenameIn4999)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
