#include "common/stream/StreamCompression.h"

#include <zlib.h>

#include <algorithm>

#include "common/stream/KaMemStream.h"

namespace {

constexpr uint32_t kOutputArea = 4096;

// Runs a whole buffer through zlib (deflate or inflate) into out.
template <typename Step>
bool Code(z_stream& z, const uint8_t* input, uint32_t size, KaMemStream& out, uint32_t limit, Step step,
          int finish) {
  z.next_in = const_cast<Bytef*>(input);
  z.avail_in = size;
  uint8_t area[kOutputArea];
  for (;;) {
    z.next_out = area;
    z.avail_out = kOutputArea;
    const int result = step(&z, finish);
    const uint32_t produced = kOutputArea - z.avail_out;
    if (uint64_t{out.GetSize()} + produced > limit) return false;
    if (produced && !out.Write(area, produced)) return false;
    if (result == Z_STREAM_END) return true;
    if (result != Z_OK) return false;
    // All input taken and the output area not filled, yet no end marker:
    // the stream stops early.
    if (z.avail_in == 0 && produced < kOutputArea) return false;
  }
}

}  // namespace

bool KaMemStream::Compress() {
  if (size_ == 0 || !buffer_) return false;
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  KaMemStream out;
  const uint64_t guess = static_cast<uint64_t>(size_ * 1.1) + 12;
  if (guess < kStreamRest) out.Reserve(static_cast<uint32_t>(guess));
  const bool ok = Code(z, buffer_.get(), size_, out, kStreamRest, deflate, Z_FINISH);
  deflateEnd(&z);
  if (!ok) return false;
  *this = std::move(out);
  position_ = 0;
  return true;
}

bool KaMemStream::Uncompress(uint32_t limit) {
  if (size_ == 0 || !buffer_) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  KaMemStream out;
  const bool ok = Code(z, buffer_.get(), size_, out, limit, inflate, Z_NO_FLUSH);
  inflateEnd(&z);
  if (!ok) return false;
  *this = std::move(out);
  position_ = 0;
  return true;
}

bool InflateStream(KaIStream& src, KaIStream& dst, const InflateProgress& progress) {
  if (&src == &dst || !src.Open() || !dst.Open()) return false;
  if (!src.Seek(0, kSeekBegin) || !dst.Clear()) return false;
  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) return false;

  const uint32_t total = src.GetSize();
  uint8_t input[kOutputArea];
  uint8_t area[kOutputArea];
  uint32_t consumed = 0;
  int result = Z_OK;
  bool ok = true;
  while (ok && result != Z_STREAM_END && consumed < total) {
    const uint32_t block = std::min(kOutputArea, total - consumed);
    if (!src.Read(input, block)) {
      ok = false;
      break;
    }
    consumed += block;
    z.next_in = input;
    z.avail_in = block;
    do {
      z.next_out = area;
      z.avail_out = kOutputArea;
      result = inflate(&z, Z_NO_FLUSH);
      if (result == Z_MEM_ERROR || result == Z_DATA_ERROR || result == Z_STREAM_ERROR || result == Z_NEED_DICT) {
        ok = false;
        break;
      }
      const uint32_t produced = kOutputArea - z.avail_out;
      if (produced && !dst.Write(area, produced)) {
        ok = false;
        break;
      }
      if (progress && !progress(consumed - z.avail_in, total)) {
        ok = false;
        break;
      }
    } while (z.avail_out == 0 && result != Z_STREAM_END);
  }
  const bool ended = inflateEnd(&z) == Z_OK;
  src.Seek(0, kSeekBegin);
  const bool rewound = dst.Seek(0, kSeekBegin);
  return ok && ended && result == Z_STREAM_END && rewound;
}
