#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "formats/archive/EntryName.h"

// Large archives for the benchmarks.
namespace formats_testing {

// A folder for a benchmark's big files, fresh and empty: `name` under
// $BENCH_FOLDER, or under the system's temporary folder.
std::filesystem::path BenchFolder(const std::string& name);

// Writes an archive of `entries` entries of 64 KiB to 960 KiB, `total` bytes
// of entries in all, named "data/folderNN/entry_NNNN.bin" (32 folders), with
// plain names or with encoded names and the index digest. Returns the bytes
// of the entries.
uint64_t WriteBenchArchive(const std::filesystem::path& path, uint32_t entries, uint64_t total, VroNameForm form);

}  // namespace formats_testing
