/*
 * Helpers for the large-file benchmarks. One reads the size, folder and round count from the
 * command line. The other writes a noise file and reads it back whole, so that the timed work
 * finds the file in the page cache.
 */
#include "common/testing/BenchmarkFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace testing_support {

bool ParseFileBenchmarkOptions(int argc, char** argv, FileBenchmarkOptions& options) {
  const char* tmp = std::getenv("TMPDIR");
  options.dir = tmp && *tmp ? tmp : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Base 0 accepts decimal, "0x" hexadecimal and leading-0 octal. Text that does not parse gives
    // 0, which the range check below rejects.
    if (arg.rfind("--size=", 0) == 0) options.size = std::strtoull(arg.c_str() + 7, nullptr, 0);
    else if (arg.rfind("--dir=", 0) == 0) options.dir = arg.substr(6);
    else if (arg.rfind("--repeat=", 0) == 0) options.repeat = std::max(1, std::atoi(arg.c_str() + 9));
    else return false;
  }
  // The accepted sizes are 1 to 2^32 - 1 bytes.
  return options.size > 0 && options.size < (uint64_t{1} << 32);
}

bool MakeCachedNoiseFile(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // 2^17 words of 8 bytes make a 1 MiB block.
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  uint64_t x = 88172645463325252ull;
  bool ok = true;
  // The generator state carries over from block to block, so each block is filled with new values
  // rather than repeating the first.
  for (uint64_t done = 0; ok && done < size;) {
    for (uint64_t& w : block) {  // xorshift64
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    // The last block may be partial: a size of 1.5 MiB is written as 1 MiB and then 0.5 MiB.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size() * 8, size - done));
    // A short write counts as a failure, like an error does.
    ok = ::write(fd, block.data(), n) == static_cast<ssize_t>(n);
    done += n;
  }
  off_t at = 0;
  // The data is read back from offset 0 until read returns 0 at the end or -1. The buffer is
  // reused, since only the caching matters.
  for (ssize_t n; ok && (n = ::pread(fd, block.data(), block.size() * 8, at)) > 0;) at += n;
  // A failing close also fails the call, since it can report write errors.
  return ::close(fd) == 0 && ok;
}

}  // namespace testing_support
