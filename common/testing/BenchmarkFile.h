#pragma once

#include <cstdint>
#include <string>

// For the benchmarks that work on one large file in the page cache.
namespace testing_support {

// --size=BYTES (below 4 GiB, which the stream API reaches), --dir=FOLDER
// (default $TMPDIR, else /tmp) and --repeat=N (rounds, at least 1).
struct FileBenchmarkOptions {
  uint64_t size = uint64_t{1} << 30;
  std::string dir;
  int repeat = 3;
};

// Reads the arguments into options, whose fields hold the defaults; false
// for an argument it does not know or a size out of range.
bool ParseFileBenchmarkOptions(int argc, char** argv, FileBenchmarkOptions& options);

// The usage line of those arguments, after the program's name.
inline const char* kFileBenchmarkUsage = "[--size=BYTES below 4 GiB] [--dir=FOLDER] [--repeat=N]";

// Writes size bytes of noise, no two mebibytes alike, to a new file at path
// and reads them back, so that every side finds the file in the page cache.
// False when the file cannot be written (errno tells why).
bool MakeCachedNoiseFile(const std::string& path, uint64_t size);

}  // namespace testing_support
