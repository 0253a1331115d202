/*
 * Reads the file in 64 KiB chunks into text until read returns 0, giving back errno on failure.
 */
#include "common/system/ReadSmallFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/system/RegularFile.h"

int ReadSmallFile(const std::string& path, size_t maxBytes, std::string& text) {
  text.clear();
  const UniqueFd fd = OpenRegularFile(path, O_RDONLY);
  if (!fd) return errno;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.append(buffer, static_cast<size_t>(n));
    // Checked after each append, so exactly maxBytes passes and one byte more fails.
    if (text.size() > maxBytes) return EFBIG;
  }
}
