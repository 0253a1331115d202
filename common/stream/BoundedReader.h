#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/stream/KaIStream.h"

// True when [offset, offset + size) lies within [0, limit), in 64-bit arithmetic.
inline bool RangeFits(uint64_t offset, uint64_t size, uint64_t limit) {
  return offset <= limit && size <= limit - offset;
}

// Reads little-endian values from the window [begin, end) of a stream (end
// clipped to the stream's size). A read that does not lie wholly inside the
// window fails and reads nothing, so bytes outside the window are never seen;
// so does a read that the stream itself fails, which SourceFailed() tells
// apart.
// Reads go through a buffer refilled readAhead bytes at a time (or as many as
// one read needs, up to the window's end), so a run of small reads costs one
// read of the source.
class BoundedReader {
 public:
  BoundedReader(KaIStream& source, uint64_t begin, uint64_t end, uint32_t readAhead = 64 * 1024);

  uint64_t Position() const { return position_; }
  uint64_t End() const { return end_; }
  uint64_t Remaining() const { return position_ < end_ ? end_ - position_ : 0; }

  // How many bytes refills fetch from now on; a caller that knows how much it
  // will read sets it so that one read of the source covers it.
  void SetReadAhead(uint32_t readAhead) { readAhead_ = readAhead; }

  bool Read(void* out, size_t count);
  // Whether a read failed because the stream did (not because it reached
  // past the window).
  bool SourceFailed() const { return sourceFailed_; }
  bool ReadU32(uint32_t& value) { return ReadU32s(&value, 1); }
  // Reads count consecutive words; nothing is read unless all of them fit.
  // Inline with the buffer's check: records are read word by word by the
  // thousand.
  bool ReadU32s(uint32_t* values, size_t count) {
    if (count > Remaining() / 4 || !Fill(count * 4)) return false;
    const uint8_t* b = buffer_.get() + (position_ - bufferStart_);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(values, b, count * 4);
    } else {
      for (size_t i = 0; i < count; ++i, b += 4)
        values[i] = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    position_ += count * 4;
    return true;
  }
  // Moves the position; it may pass the end, after which reads fail.
  void Skip(uint64_t count) { position_ += count; }
  void SeekTo(uint64_t position) { position_ = position; }

 private:
  // Makes the buffer hold [position_, position_ + count).
  bool Fill(size_t count) {
    if (!RangeFits(position_, count, end_)) return false;
    if (position_ >= bufferStart_ && position_ - bufferStart_ + count <= bufferSize_) return true;
    return Refill(count);
  }
  // Fill's read of the source, for a count that fits the window.
  bool Refill(size_t count);

  KaIStream& source_;
  uint64_t position_;
  uint64_t end_;
  uint32_t readAhead_;
  // [bufferStart_, bufferStart_ + bufferSize_) of the source; not zero-filled
  // when it grows, as every byte used was read.
  std::unique_ptr<uint8_t[]> buffer_;
  size_t bufferCapacity_ = 0;
  size_t bufferSize_ = 0;
  uint64_t bufferStart_ = 0;
  bool sourceFailed_ = false;
};
