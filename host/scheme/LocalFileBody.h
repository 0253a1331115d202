#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/system/UniqueFd.h"

// A local file served to the page piece by piece as the browser reads it,
// so that no file, however large, is ever held in memory whole. The file
// stays open from the request on: what is served is that file (even if its
// name is given to another meanwhile), and exactly as many bytes as it had
// when the request was answered.
class LocalFileBody {
 public:
  // fd: an open regular file of size bytes.
  LocalFileBody(UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}

  uint64_t size() const { return size_; }

  // Copies min(n, size() - offset) bytes from offset into `into` and gives
  // their count: 0 at or past the end. -1 when the file cannot be read there,
  // or has become shorter than size(): an answer is never cut short quietly.
  // Safe to call from any thread.
  int64_t ReadAt(uint64_t offset, uint8_t* into, size_t n) const;

 private:
  UniqueFd fd_;
  uint64_t size_;
};

using LocalFileBodyPtr = std::shared_ptr<const LocalFileBody>;
