/*
 * Keeps the memory stream in one heap buffer of capacity_ bytes, of which the first size_ are
 * valid, while position_ may lie anywhere. Writes and Lock grow the buffer through Grow to 1.2
 * times the end they need, and zero any gap between the old size and the new bytes before raising
 * size_. WriteFrom takes a memory-backed source through its Lock, reads an appending source
 * straight into spare capacity, and otherwise reads into a temporary buffer before writing.
 * Allocations use nothrow new so operations return false; only the constructors throw
 * std::bad_alloc.
 */
#include "common/stream/KaMemStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The capacity that a reservation of n bytes allocates: n x 1.2, truncated.
// Zero when that does not fit 32 bits.
uint32_t GrownCapacity(uint32_t n) {
  // For example, n = 1000 gives 1200, while n = 4,000,000,000 gives 4.8e9, which does not fit, so
  // the result is 0 and Grow fails.
  const double grown = static_cast<double>(n) * 1.2;
  if (grown > static_cast<double>(kStreamRest)) return 0;
  return static_cast<uint32_t>(grown);
}

std::unique_ptr<uint8_t[]> Allocate(uint32_t n) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]);
}

// The end of a range at offset of count bytes, or nothing when it passes 2^32 - 1.
bool RangeEnd(uint32_t offset, uint32_t count, uint32_t& end) {
  // The sum is taken in 64 bits so it cannot wrap: 0xFFFFFFF0 + 0x20 exceeds kStreamRest and is
  // refused, while an end of exactly kStreamRest is accepted.
  const uint64_t e = uint64_t{offset} + count;
  if (e > kStreamRest) return false;
  end = static_cast<uint32_t>(e);
  return true;
}

}  // namespace

// n = 10 still gives 1024 zeroed bytes, all counted in the size, with the position at 0.
KaMemStream::KaMemStream(uint32_t n) : capacity_(std::max(n, kMinCapacity)) {
  buffer_ = Allocate(capacity_);
  if (!buffer_) throw std::bad_alloc();
  std::memset(buffer_.get(), 0, capacity_);
  size_ = capacity_;
}

KaMemStream::KaMemStream(const KaMemStream& other)
    : KaIStream(other), capacity_(other.capacity_), position_(other.position_), size_(other.size_) {
  // Only the size_ valid bytes are copied; a source that never got its buffer gives a copy without
  // one.
  if (!other.buffer_) return;
  buffer_ = Allocate(capacity_);
  if (!buffer_) throw std::bad_alloc();
  std::memcpy(buffer_.get(), other.buffer_.get(), size_);
}

KaMemStream& KaMemStream::operator=(const KaMemStream& other) {
  // The copy is built first, so a failed allocation throws before this stream changes.
  if (this != &other) *this = KaMemStream(other);
  return *this;
}

KaMemStream::KaMemStream(KaMemStream&& other) noexcept { *this = std::move(other); }

KaMemStream& KaMemStream::operator=(KaMemStream&& other) noexcept {
  if (this == &other) return *this;
  buffer_ = std::move(other.buffer_);
  capacity_ = other.capacity_;
  position_ = other.position_;
  size_ = other.size_;
  // The moved-from stream is left as a default one: capacity 1024, no buffer, empty.
  other.capacity_ = kMinCapacity;
  other.position_ = 0;
  other.size_ = 0;
  return *this;
}

bool KaMemStream::Open() {
  if (buffer_) return true;
  if (capacity_ == 0) capacity_ = kMinCapacity;
  buffer_ = Allocate(capacity_);
  return buffer_ != nullptr;
}

// The buffer and its capacity are kept; the old bytes stay in memory but size 0 no longer reports
// them.
bool KaMemStream::Clear() {
  position_ = 0;
  size_ = 0;
  return true;
}

bool KaMemStream::Read(void* buf, uint32_t count) {
  if (!buf || !buffer_) return false;
  // With the position at or past the size, kStreamRest becomes 0 and the read succeeds with
  // nothing copied.
  if (count == kStreamRest) count = position_ < size_ ? size_ - position_ : 0;
  if (count == 0) return true;
  if (uint64_t{position_} + count > size_) return false;
  std::memcpy(buf, buffer_.get() + position_, count);
  position_ += count;
  return true;
}

bool KaMemStream::ReadTo(KaIStream& dst, uint32_t count) {
  if (&dst == this || !dst.Open() || !buffer_) return false;
  if (count == kStreamRest) count = position_ < size_ ? size_ - position_ : 0;
  if (count == 0) return true;
  if (uint64_t{position_} + count > size_) return false;
  // The position moves only after dst accepted the bytes, so a failed Write leaves it unchanged.
  if (!dst.Write(buffer_.get() + position_, count)) return false;
  position_ += count;
  return true;
}

bool KaMemStream::WriteFrom(KaIStream& src, uint32_t count) {
  if (&src == this || !src.Open()) return false;
  // Here kStreamRest is src's whole size, not what remains after its position, so it passes the
  // check below only when src is at 0.
  if (count == kStreamRest) count = src.GetSize();
  if (count == 0) return true;
  const uint32_t srcPosition = src.Tell();
  const uint32_t srcSize = src.GetSize();
  if (srcPosition > srcSize || count > srcSize - srcPosition) return false;

  // A memory-backed source hands out a pointer into its own bytes, so they are written without an
  // intermediate copy.
  if (src.GetFlags() & kStreamMemoryBacked) {
    const uint8_t* p = src.Lock(srcPosition, count, kLockReadWrite);
    if (!p) return false;
    const bool ok = Write(p, count);
    src.Unlock();
    return ok;
  }

  uint32_t end = 0;
  if (!RangeEnd(position_, count, end)) return false;
  // Appending: the source reads straight into the buffer, past the valid
  // bytes, so a failed read changes nothing that the stream reports.
  if (position_ >= size_) {
    if (end > capacity_ && !Reserve(end)) return false;
    if (!Open()) return false;
    const bool ok = src.Read(buffer_.get() + position_, count);
    src.Seek(srcPosition, kSeekBegin);
    if (!ok) return false;
    // The gap is zeroed only after the read succeeded. For example, size 10, position 20 and count
    // 5 zero bytes 10 to 19 and make the size 25.
    if (position_ > size_) std::memset(buffer_.get() + size_, 0, position_ - size_);
    position_ = end;
    size_ = std::max(size_, end);
    return true;
  }
  // An overwrite inside the valid bytes reads into a temporary buffer first, so a failed read
  // leaves the stream's bytes unchanged.
  std::unique_ptr<uint8_t[]> temporary = Allocate(count);
  if (!temporary) return false;
  const bool ok = src.Read(temporary.get(), count);
  src.Seek(srcPosition, kSeekBegin);
  return ok && Write(temporary.get(), count);
}

bool KaMemStream::Write(const void* buf, uint32_t count) {
  if (!buf) return false;
  if (count == 0) return true;
  uint32_t end = 0;
  if (!RangeEnd(position_, count, end)) return false;
  // buf may point into our own buffer: the old one stays alive over the copy.
  std::unique_ptr<uint8_t[]> old;
  if (end > capacity_ && !Grow(end, &old)) return false;
  if (!Open()) return false;
  if (position_ > size_) std::memset(buffer_.get() + size_, 0, position_ - size_);
  // memmove, because buf may overlap the destination inside the same buffer.
  std::memmove(buffer_.get() + position_, buf, count);
  position_ = end;
  size_ = std::max(size_, end);
  return true;
}

bool KaMemStream::SetSize(uint32_t n) {
  // Grow refuses 0, so SetSize(0) fails here and the stream stays as it was.
  if (!Reserve(n)) return false;
  // When shrinking, the bytes past n stay in the buffer but are no longer reported; when growing
  // they are zeroed.
  GrowSizeTo(n);
  size_ = n;
  position_ = 0;
  return true;
}

bool KaMemStream::Reserve(uint32_t n) { return Grow(n, nullptr); }

bool KaMemStream::Grow(uint32_t n, std::unique_ptr<uint8_t[]>* keepOld) {
  // A size of kStreamRest is refused as well as 0.
  if (n == 0 || n == kStreamRest) return false;
  if (buffer_ && capacity_ >= n) return true;
  const uint32_t grown = GrownCapacity(n);
  if (grown == 0) return false;
  std::unique_ptr<uint8_t[]> fresh = Allocate(grown);
  if (!fresh) return false;
  // Only the valid bytes are carried over; the new capacity past size_ stays uninitialised until a
  // write or GrowSizeTo fills it.
  if (buffer_) std::memcpy(fresh.get(), buffer_.get(), size_);
  if (keepOld) *keepOld = std::move(buffer_);
  buffer_ = std::move(fresh);
  capacity_ = grown;
  return true;
}

// Seek checks nothing against the size and allocates nothing; the sums wrap modulo 2^32, so
// uint32_t(-3) from the current position moves back 3.
bool KaMemStream::Seek(uint32_t offset, uint32_t origin) {
  switch (origin) {
    case kSeekBegin:
      position_ = offset;
      return true;
    case kSeekCurrent:
      position_ += offset;
      return true;
    case kSeekEnd:
      position_ = size_ + offset;
      return true;
    default:
      return false;
  }
}

uint8_t* KaMemStream::Lock(uint32_t offset, uint32_t count, uint32_t) {
  // For kStreamRest inside the valid bytes, Lock returns the rest without growing. Otherwise it
  // grows the size to cover the range: with size 10, Lock(20, 5) zero-fills bytes 10 to 24 and
  // makes the size 25.
  if (count == kStreamRest && offset < size_) return buffer_.get() + offset;
  uint32_t end = offset;
  if (count != kStreamRest && !RangeEnd(offset, count, end)) return nullptr;
  if (!Reserve(end)) return nullptr;
  GrowSizeTo(end);
  return buffer_.get() + offset;
}

void KaMemStream::GrowSizeTo(uint32_t end) {
  // Shrinking is never done here; a smaller end leaves the size as it is.
  if (end <= size_) return;
  std::memset(buffer_.get() + size_, 0, end - size_);
  size_ = end;
}
