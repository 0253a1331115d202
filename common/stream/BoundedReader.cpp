/*
 * Completes the window reader: the constructor clips end to the source's size, Read copies bytes
 * out once Fill has them buffered, and Refill reloads the buffer from the position.
 */
#include "common/stream/BoundedReader.h"

#include <algorithm>
#include <cstring>

BoundedReader::BoundedReader(KaIStream& source, uint64_t begin, uint64_t end, uint32_t readAhead)
    : source_(source), position_(begin), end_(std::min<uint64_t>(end, source.GetSize())), readAhead_(readAhead) {}

bool BoundedReader::Refill(size_t count) {
  // Reads readAhead_ or count bytes, whichever is more, but never past end_: readAhead 65536 with
  // 100 bytes left reads 100.
  const auto want = static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(count, readAhead_), end_ - position_));
  if (want > bufferCapacity_) {
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(want);
    bufferCapacity_ = want;
  }
  bufferStart_ = position_;
  bufferSize_ = 0;
  if (!source_.Seek(static_cast<uint32_t>(position_), kSeekBegin) ||
      !source_.Read(buffer_.get(), static_cast<uint32_t>(want))) {
    sourceFailed_ = true;
    return false;
  }
  bufferSize_ = want;
  return true;
}

bool BoundedReader::Read(void* out, size_t count) {
  if (count == 0) return true;
  if (!Fill(count)) return false;
  std::memcpy(out, buffer_.get() + (position_ - bufferStart_), count);
  position_ += count;
  return true;
}

