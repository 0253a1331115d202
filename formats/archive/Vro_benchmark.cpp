// Opening and parsing an archive of 4999 entries and a sprite container of
// 300 frames, each against a plain read of the same index bytes in the same
// iteration (x_plain_read: our time over the plain read's), and the heap an
// open archive keeps per entry. Like the parser, the plain read opens the
// archive's file in every iteration, and reads the container through a file
// kept open.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "formats/archive/Vro.h"
#include "formats/sprite/ImgParser.h"
#include "formats/testing/Fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;
using formats_testing::Fixtures;

std::u16string BenchFile(const char* name) { return Fixtures::WidePath(std::string("bench/") + name); }

// Reads count bytes from offset of an open file, as a reader that only
// copies the bytes would.
double PlainRead(KaIFileStream& file, uint32_t offset, uint32_t count, std::vector<uint8_t>& buffer) {
  const auto start = Clock::now();
  buffer.resize(count);
  if (!file.Seek(offset, kSeekBegin) || !file.Read(buffer.data(), count)) std::abort();
  benchmark::DoNotOptimize(buffer.data());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Opens the file and reads count bytes from offset: the plain side of
// opening and parsing an archive, which opens its file too.
double PlainOpenAndRead(const std::u16string& path, uint32_t offset, uint32_t count, std::vector<uint8_t>& buffer) {
  const auto start = Clock::now();
  KaIFileStream file(path, kStreamShareRead | kStreamShareWrite);
  if (!file.Open()) std::abort();
  PlainRead(file, offset, count, buffer);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_OpenAndParseArchive(benchmark::State& state) {
  const std::u16string path = BenchFile("bench.vro");
  std::vector<uint8_t> buffer;
  double plain = 0;
  double parse = 0;
  size_t entries = 0;
  for (auto _ : state) {
    plain += PlainOpenAndRead(path, 0, kVroHeaderSize + kVroRecordSize * 4999, buffer);
    const auto start = Clock::now();
    Vro vro;
    if (!vro.Open(path) || !vro.Parse()) std::abort();
    entries = vro.subFiles().size();
    parse += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(entries * state.iterations()) / parse);
  state.counters["x_plain_read"] = parse / plain;
}
BENCHMARK(BM_OpenAndParseArchive)->Unit(benchmark::kMicrosecond);

// An entry is parsed once, when first needed: each iteration parses the
// container into records of its own, as ParseImgEntry does for an entry not
// parsed before, and frees them outside the timed part. (Parsing the same
// entry again and again would keep every earlier parse's records until the
// archive is parsed again, as the archive's promise on its pointers wants,
// and time the growth of that pile instead.)
void BM_ParseContainer300(benchmark::State& state) {
  const std::u16string path = BenchFile("frames300.img");
  // The parser reads through the archive's open stream: so does the plain read.
  KaIFileStream file(path, kStreamShareRead | kStreamShareWrite);
  if (!file.Open()) std::abort();
  const uint32_t size = file.GetSize();
  uint32_t tableEnd = 0;
  std::vector<uint8_t> buffer;
  double plain = 0;
  double parse = 0;
  std::string why;
  for (auto _ : state) {
    VroImg img;
    img.size = size;
    const auto start = Clock::now();
    if (ParseImg(file, img, why) != ImgParseResult::kParsed || img.nodes.size() != 300) std::abort();
    parse += std::chrono::duration<double>(Clock::now() - start).count();
    tableEnd = img.frameDataOffset;
    plain += PlainRead(file, 0, tableEnd, buffer);
  }
  state.counters["frames/s"] = benchmark::Counter(300.0 * static_cast<double>(state.iterations()) / parse);
  state.counters["x_plain_read"] = parse / plain;
}
BENCHMARK(BM_ParseContainer300)->Unit(benchmark::kMicrosecond);

// Heap bytes an open, parsed archive keeps per entry, with the heap storage
// of the names counted apart.
void BM_HeapPerEntry(benchmark::State& state) {
  const std::u16string path = BenchFile("bench.vro");
  double perEntry = 0;
  double namesPerEntry = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto vro = std::make_unique<Vro>();
    if (!vro->Open(path) || !vro->Parse()) std::abort();
    const size_t after = mallinfo2().uordblks;
    size_t names = 0;
    for (const auto& e : vro->subFiles()) {
      const std::u16string& s = e->fullPath;
      if (s.capacity() > std::u16string().capacity()) names += (s.capacity() + 1) * sizeof(char16_t);
    }
    const double count = static_cast<double>(vro->subFiles().size());
    perEntry = (static_cast<double>(after - before) - static_cast<double>(names)) / count;
    namesPerEntry = static_cast<double>(names) / count;
  }
  state.counters["bytes/entry"] = perEntry;
  state.counters["name_bytes/entry"] = namesPerEntry;
}
BENCHMARK(BM_HeapPerEntry)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
