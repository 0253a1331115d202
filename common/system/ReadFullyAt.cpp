/*
 * Loops pread until size bytes are in, advancing buffer and offset by each partial read and
 * retrying after EINTR.
 */
#include "common/system/ReadFullyAt.h"

#include <unistd.h>

#include <cerrno>

bool ReadFullyAt(int fd, void* out, size_t size, uint64_t offset) {
  auto* at = static_cast<uint8_t*>(out);
  while (size > 0) {
    const ssize_t got = ::pread(fd, at, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // End of file reports errno 0.
    if (got == 0) errno = 0;
    if (got <= 0) return false;
    at += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}
