/*
 * Checks zlib coding against an independent coder. A Python script compresses and decodes files,
 * so KaMemStream's output must be standard zlib, and so must its input. Failure tests check that a
 * failed call leaves the stream as it was, and that limits, size hints, truncation and trailing
 * bytes all behave as promised.
 */
#include "common/stream/StreamCompression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::RunPython;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Mixed text and noise, so the data neither vanishes nor stays raw.
std::vector<uint8_t> Sample(size_t n) {
  // Alternates 64 bytes of letters with 64 bytes from a fixed recurrence, so the data compresses
  // partly and is the same on every run.
  std::vector<uint8_t> v(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    v[i] = (i / 64) % 2 ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>('a' + i % 26);
  }
  return v;
}

KaMemStream Mem(const std::vector<uint8_t>& bytes) {
  KaMemStream s;
  // An empty vector skips the write, leaving a stream with no buffer.
  if (!bytes.empty()) s.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return s;
}

std::vector<uint8_t> Content(KaMemStream& s) { return {s.Data(), s.Data() + s.GetSize()}; }

// Python's zlib codes a file: mode "zlib", "gzip" or "decode".
void PythonCode(const char* mode, const std::string& in, const std::string& out) {
  // Python's own zlib decodes, or encodes as zlib or gzip, so neither direction is checked against
  // this code alone.
  const char* script = R"(import sys, zlib, gzip
mode, src, dst = sys.argv[1:4]
data = open(src, 'rb').read()
if mode == 'zlib': data = zlib.compress(data)
elif mode == 'gzip': data = gzip.compress(data)
else: data = zlib.decompress(data)
open(dst, 'wb').write(data)
)";
  ASSERT_EQ(RunPython(script, {mode, in, out}), 0);
}

TEST(StreamCompression, CompressDecodesWithAnIndependentZlib) {
  TempDir dir;
  for (size_t n : {size_t{1}, size_t{5000}, size_t{300000}}) {
    const std::vector<uint8_t> data = Sample(n);
    KaMemStream s = Mem(data);
    // The position is moved away from 0 before compressing, to show that `Compress` resets it.
    ASSERT_TRUE(s.Seek(3, kSeekBegin));
    ASSERT_TRUE(s.Compress());
    EXPECT_EQ(s.Tell(), 0u);
    WriteFileBytes(dir.path() / "z", Content(s));
    PythonCode("decode", dir.Narrow("z"), dir.Narrow("plain"));
    EXPECT_EQ(ReadFileBytes(dir.path() / "plain"), data) << n;
    ASSERT_TRUE(s.Uncompress());
    EXPECT_EQ(Content(s), data) << n;
  }
}

TEST(StreamCompression, UncompressAndInflateReadIndependentStreams) {
  TempDir dir;
  const std::vector<uint8_t> data = Sample(100000);
  WriteFileBytes(dir.path() / "plain", data);
  PythonCode("zlib", dir.Narrow("plain"), dir.Narrow("z"));
  PythonCode("gzip", dir.Narrow("plain"), dir.Narrow("gz"));

  KaMemStream z = Mem(ReadFileBytes(dir.path() / "z"));
  ASSERT_TRUE(z.Uncompress());
  EXPECT_EQ(Content(z), data);

  for (const char* name : {"z", "gz"}) {
    KaIFileStream src(dir.Wide(name));
    // The destination starts with three bytes, to show that `InflateStream` clears it first.
    KaMemStream dst = Mem({1, 2, 3});
    uint32_t calls = 0;
    ASSERT_TRUE(InflateStream(src, dst, [&](uint32_t consumed, uint32_t total) {
      ++calls;
      return consumed <= total;
    })) << name;
    EXPECT_EQ(Content(dst), data) << name;
    EXPECT_EQ(dst.Tell(), 0u);
    EXPECT_EQ(src.Tell(), 0u);
    EXPECT_GT(calls, 0u);
  }
}

TEST(StreamCompression, FailuresLeaveTheContent) {
  KaMemStream empty;
  EXPECT_FALSE(empty.Compress());
  EXPECT_EQ(empty.GetSize(), 0u);

  const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
  KaMemStream g = Mem(garbage);
  EXPECT_FALSE(g.Uncompress());
  EXPECT_EQ(Content(g), garbage);

  const std::vector<uint8_t> data = Sample(50000);
  KaMemStream full = Mem(data);
  ASSERT_TRUE(full.Compress());
  const std::vector<uint8_t> packed = Content(full);

  // Cutting 10 bytes removes the end marker. `Uncompress` fails and keeps the cut bytes.
  KaMemStream cut = Mem({packed.begin(), packed.end() - 10});  // ends before the end marker
  EXPECT_FALSE(cut.Uncompress());
  EXPECT_EQ(cut.GetSize(), packed.size() - 10);

  KaMemStream limited = Mem(packed);
  // The data is exactly 50000 bytes, so a limit one below it fails and leaves the packed bytes,
  // while the exact limit succeeds.
  EXPECT_FALSE(limited.Uncompress(49999));
  EXPECT_EQ(Content(limited), packed);
  EXPECT_TRUE(limited.Uncompress(50000));  // exactly the limit
  EXPECT_EQ(Content(limited), data);

  // Hints that are too small, exact or too large all decode fully. A wrong hint only changes how
  // much growing is done.
  for (uint32_t expected : {1u, 49999u, 50000u, 70000u}) {  // a wrong guess only costs growth
    KaMemStream hinted = Mem(packed);
    EXPECT_TRUE(hinted.Uncompress(kStreamRest, expected)) << expected;
    EXPECT_EQ(Content(hinted), data) << expected;
  }

  std::vector<uint8_t> trailing = packed;
  trailing.insert(trailing.end(), {9, 9, 9});
  KaMemStream t = Mem(trailing);
  EXPECT_TRUE(t.Uncompress());  // bytes after a complete stream are ignored
  EXPECT_EQ(Content(t), data);

  KaMemStream cutSource = Mem({packed.begin(), packed.end() - 10});
  KaMemStream dst;
  // Unlike `Uncompress`, `InflateStream` reads the source in blocks, so here the missing end
  // marker is caught at the end of the source.
  EXPECT_FALSE(InflateStream(cutSource, dst));  // a truncated body is not a success
  KaMemStream whole = Mem(packed);
  // Fails at the same-stream check and at a progress callback that refuses, before any coding.
  EXPECT_FALSE(InflateStream(whole, whole));
  EXPECT_FALSE(InflateStream(whole, dst, [](uint32_t, uint32_t) { return false; }));
}

}  // namespace
