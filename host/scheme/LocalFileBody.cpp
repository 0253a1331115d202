/*
 * Reads a clamped range of the already open file, answering -1 when ReadFullyAt fails.
 */
#include "host/scheme/LocalFileBody.h"

#include <algorithm>

#include "common/system/ReadFullyAt.h"

int64_t LocalFileBody::ReadAt(uint64_t offset, uint8_t* into, size_t n) const {
  if (offset >= size_) return 0;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
  return ReadFullyAt(fd_.Get(), into, count, offset) ? static_cast<int64_t>(count) : -1;
}
