/*
 * zlib coding for streams. Compress and Uncompress code a memory stream's bytes into a fresh
 * KaMemStream through CodeFrom, which grows that stream's own buffer as zlib fills it. The result
 * replaces the original only on success, and the position goes to 0. InflateStream instead pumps
 * any source stream through two fixed stack blocks into a cleared destination, and auto-detects a
 * zlib or gzip header.
 */
#include "common/stream/StreamCompression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/stream/KaMemStream.h"

namespace {

// The smallest first buffer CodeFrom allocates, and the size of each of InflateStream's two
// blocks.
constexpr uint32_t kOutputArea = 4096;

}  // namespace

bool KaMemStream::CodeFrom(z_stream_s& z, const uint8_t* input, uint32_t size, uint32_t limit, uint32_t expected,
                           bool inflating) {
  // One byte of room past the limit lets the coder reach its end marker when
  // the output is exactly limit bytes long.
  const uint64_t most = limit == kStreamRest ? kStreamRest - 1 : uint64_t{limit} + 1;
  // With the expected size known, one more byte lets the end marker arrive
  // without a second buffer.
  const uint64_t guess = expected        ? uint64_t{expected} + 1
                         : inflating     ? uint64_t{size} * 4
                                         : static_cast<uint64_t>(size * 1.1) + 12;
  // Worked example: deflating 1000 bytes gives a guess of 1100+12=1112, which is raised to 4096.
  // Inflating with expected 50000 and limit 50000 gives 50001, and `most` caps it at 50001.
  uint64_t next = std::min(std::max<uint64_t>(guess, kOutputArea), most);
  z.next_in = const_cast<Bytef*>(input);
  z.avail_in = size;
  for (;;) {
    if (!buffer_ || size_ == capacity_) {
      // After the first allocation the buffer doubles, capped at `most`. With limit 49999, `most`
      // is 50000. Once 50000 bytes are full, the next size is min(100000, 50000), which is not
      // above the size, so the call fails.
      if (buffer_) next = std::min<uint64_t>(uint64_t{capacity_} * 2, most);
      if (next <= size_) return false;
      std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[next]);
      if (!grown) return false;
      // Keeps the output decoded so far, because zlib continues from `size_`.
      if (size_) std::memcpy(grown.get(), buffer_.get(), size_);
      buffer_ = std::move(grown);
      capacity_ = static_cast<uint32_t>(next);
    }
    z.next_out = buffer_.get() + size_;
    z.avail_out = capacity_ - size_;
    const int result = inflating ? inflate(&z, Z_NO_FLUSH) : deflate(&z, Z_FINISH);
    // The new size is whatever part of the buffer zlib left unfilled, subtracted from the
    // capacity.
    size_ = capacity_ - z.avail_out;
    // The spare byte past the limit lets an overlong output show up here as a size above the
    // limit.
    if (result == Z_STREAM_END) return size_ <= limit;
    if (result != Z_OK) return false;
    // All input taken and room left, yet no end marker: the stream stops early.
    if (z.avail_in == 0 && z.avail_out > 0) return false;
  }
}

bool KaMemStream::Compress() {
  // Empty input is refused rather than coded.
  if (size_ == 0 || !buffer_) return false;
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  KaMemStream out;
  const bool ok = out.CodeFrom(z, buffer_.get(), size_, kStreamRest, 0, false);
  // The zlib state is released on both success and failure.
  deflateEnd(&z);
  if (!ok) return false;
  *this = std::move(out);
  position_ = 0;
  return true;
}

bool KaMemStream::Uncompress(uint32_t limit, uint32_t expected) {
  if (size_ == 0 || !buffer_) return false;
  z_stream z{};
  // `inflateInit` reads only the zlib wrapper, unlike InflateStream's detection of gzip as well.
  if (inflateInit(&z) != Z_OK) return false;
  KaMemStream out;
  const bool ok = out.CodeFrom(z, buffer_.get(), size_, limit, expected, true);
  inflateEnd(&z);
  if (!ok) return false;
  *this = std::move(out);
  position_ = 0;
  return true;
}

bool InflateStream(KaIStream& src, KaIStream& dst, const InflateProgress& progress) {
  // Using the same stream as source and destination would overwrite the input while it is being
  // read.
  if (&src == &dst || !src.Open() || !dst.Open()) return false;
  if (!src.Seek(0, kSeekBegin) || !dst.Clear()) return false;
  z_stream z{};
  // A window of 15 plus 32 tells zlib to detect either a zlib or a gzip header.
  if (inflateInit2(&z, 15 + 32) != Z_OK) return false;

  const uint32_t total = src.GetSize();
  uint8_t input[kOutputArea];
  uint8_t area[kOutputArea];
  uint32_t consumed = 0;
  int result = Z_OK;
  bool ok = true;
  // Stops on the end marker, so any bytes after it in the source are never read.
  while (ok && result != Z_STREAM_END && consumed < total) {
    const uint32_t block = std::min(kOutputArea, total - consumed);
    if (!src.Read(input, block)) {
      ok = false;
      break;
    }
    consumed += block;
    z.next_in = input;
    z.avail_in = block;
    // Drains each input block: the loop repeats while zlib fills the whole output area, since more
    // output may still be pending.
    do {
      z.next_out = area;
      z.avail_out = kOutputArea;
      result = inflate(&z, Z_NO_FLUSH);
      // `Z_BUF_ERROR` is not in this list. It only means that no progress was possible, and the
      // loop ends on its own.
      if (result == Z_MEM_ERROR || result == Z_DATA_ERROR || result == Z_STREAM_ERROR || result == Z_NEED_DICT) {
        ok = false;
        break;
      }
      const uint32_t produced = kOutputArea - z.avail_out;
      if (produced && !dst.Write(area, produced)) {
        ok = false;
        break;
      }
      // `consumed - z.avail_in` counts the compressed bytes zlib has actually taken, not just the
      // bytes read.
      if (progress && !progress(consumed - z.avail_in, total)) {
        ok = false;
        break;
      }
    } while (z.avail_out == 0 && result != Z_STREAM_END);
  }
  const bool ended = inflateEnd(&z) == Z_OK;
  // Both streams are rewound even after a failure. Only the destination's rewind counts toward the
  // result.
  src.Seek(0, kSeekBegin);
  const bool rewound = dst.Seek(0, kSeekBegin);
  return ok && ended && result == Z_STREAM_END && rewound;
}
