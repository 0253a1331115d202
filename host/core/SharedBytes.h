#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/stream/KaMemStream.h"

// A block of bytes that never changes once made, shared by reference between
// the UI file map, the render cache and the replies that serve them, so that
// serving a file never copies it.
class SharedBytes {
 public:
  SharedBytes() = default;
  // Takes the stream's bytes (its size, not its capacity).
  explicit SharedBytes(KaMemStream&& bytes) : size_(bytes.GetSize()), bytes_(std::move(bytes)) {}

  const uint8_t* data() const { return bytes_.Data(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  size_t size_ = 0;
  KaMemStream bytes_;
};

using SharedBytesPtr = std::shared_ptr<const SharedBytes>;
