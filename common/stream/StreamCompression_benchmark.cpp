// KaMemStream::Compress and KaMemStream::Uncompress against zlib's own
// compress2() and uncompress() in the same run, taking turns, on 16 MiB of incompressible
// bytes and of mixed text and noise. Both sides do the same work: replace a
// buffer by its coded form, that is allocate the result, code into it at
// zlib's default level, and free the old buffer. zlib's uncompress() is told
// the decoded size, which our side has to find out as it goes. Only the
// coding is timed; filling the input is not. The two sides take turns, so
// that other work on the machine weighs on both alike.
//
//   StreamCompression_benchmark [ROUNDS]   (default 9)
//
// Goal: at least 0.95 of zlib's
// throughput for both.
//
// glibc moves its threshold for serving large blocks from fresh mappings
// after each such block is freed, so that one side's buffers would come
// from fresh pages or from reused heap depending on which side ran before.
// The threshold is fixed at 1 MiB: every buffer of either side here is a
// fresh mapping, as in a program that codes one large stream now and then.
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "common/testing/ToolRuns.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBytes = 16 << 20;
constexpr int kRounds = 9;

enum Data { kNoise, kMixed };

// A byte pattern that a generator of the benchmark's own makes, the same
// on every run: noise, or 64-byte runs of text between runs of noise.
const std::vector<uint8_t>& Input(Data data) {
  static std::map<Data, std::vector<uint8_t>> made;
  std::vector<uint8_t>& v = made[data];
  if (!v.empty()) return v;
  v.resize(kBytes);
  uint64_t x = 88172645463325252ull;
  for (size_t i = 0; i < kBytes; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const bool text = data == kMixed && (i / 64) % 2 == 0;
    v[i] = text ? static_cast<uint8_t>("the quick brown fox jumps over a lazy dog "[i % 42]) : static_cast<uint8_t>(x);
  }
  return v;
}

const std::vector<uint8_t>& Compressed(Data data) {
  static std::map<Data, std::vector<uint8_t>> made;
  std::vector<uint8_t>& v = made[data];
  if (!v.empty()) return v;
  const std::vector<uint8_t>& input = Input(data);
  uLongf size = compressBound(input.size());
  v.resize(size);
  if (compress2(v.data(), &size, input.data(), input.size(), Z_DEFAULT_COMPRESSION) != Z_OK) std::abort();
  v.resize(size);
  return v;
}

KaMemStream StreamOf(const std::vector<uint8_t>& bytes) {
  KaMemStream s;
  if (!s.Write(bytes.data(), static_cast<uint32_t>(bytes.size()))) std::abort();
  return s;
}

std::unique_ptr<uint8_t[]> BufferOf(const std::vector<uint8_t>& bytes) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes.size()]);
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  return buffer;
}

// One coding of the whole input on one side; the seconds it took, or a
// negative value when it failed.
using Side = double (*)(Data);

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double CompressOurs(Data data) {
  KaMemStream s = StreamOf(Input(data));
  const auto start = Clock::now();
  if (!s.Compress()) return -1;
  return Since(start);
}

double CompressZlib(Data data) {
  std::unique_ptr<uint8_t[]> buffer = BufferOf(Input(data));
  const auto start = Clock::now();
  uLongf size = compressBound(kBytes);
  std::unique_ptr<uint8_t[]> coded(new uint8_t[size]);
  if (compress2(coded.get(), &size, buffer.get(), kBytes, Z_DEFAULT_COMPRESSION) != Z_OK) return -1;
  buffer = std::move(coded);
  return Since(start);
}

double UncompressOurs(Data data) {
  KaMemStream s = StreamOf(Compressed(data));
  const auto start = Clock::now();
  if (!s.Uncompress() || s.GetSize() != kBytes) return -1;
  return Since(start);
}

double UncompressZlib(Data data) {
  const std::vector<uint8_t>& compressed = Compressed(data);
  std::unique_ptr<uint8_t[]> buffer = BufferOf(compressed);
  const auto start = Clock::now();
  uLongf size = kBytes;
  std::unique_ptr<uint8_t[]> decoded(new uint8_t[size]);
  if (uncompress(decoded.get(), &size, buffer.get(), compressed.size()) != Z_OK || size != kBytes) return -1;
  buffer = std::move(decoded);
  return Since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kRounds;
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::printf("16 MiB coded at zlib's default level, median of %d rounds, the two sides taking turns "
              "(goal: ours at least 0.95 of zlib's throughput)\n",
              rounds);
  std::printf("%-10s %-5s %10s %10s %10s %10s %6s\n", "operation", "data", "ours ms", "zlib ms", "ours MB/s",
              "zlib MB/s", "ratio");
  const struct {
    const char* name;
    Side ours, zlib;
  } operations[] = {{"Compress", CompressOurs, CompressZlib}, {"Uncompress", UncompressOurs, UncompressZlib}};
  for (const auto& op : operations) {
    for (const Data data : {kNoise, kMixed}) {
      std::vector<double> ours, zlib;
      for (int r = 0; r < rounds; ++r) {
        ours.push_back(op.ours(data));
        zlib.push_back(op.zlib(data));
        if (ours.back() < 0 || zlib.back() < 0) {
          std::fprintf(stderr, "%s failed\n", op.name);
          return 1;
        }
      }
      const double o = testing_support::Median(ours), z = testing_support::Median(zlib);
      std::printf("%-10s %-5s %10.1f %10.1f %10.0f %10.0f %6.2f\n", op.name, data == kNoise ? "noise" : "mixed",
                  o * 1e3, z * 1e3, kBytes / o / 1e6, kBytes / z / 1e6, z / o);
    }
  }
  return 0;
}
