/*
 * Produces large archives for benchmarks. BenchFolder empties and recreates a named folder under
 * BENCH_FOLDER or the temporary folder. WriteBenchArchive lays out the magic, the entry count and
 * one offset, size and name record per entry, followed by the index digest when names are encoded,
 * and then writes each entry's bytes from one shared pseudo-random block.
 */
#include "formats/testing/BenchArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "formats/archive/LittleEndian.h"
#include "formats/edit/IndexDigest.h"

namespace formats_testing {

std::filesystem::path BenchFolder(const std::string& name) {
  const char* base = std::getenv("BENCH_FOLDER");
  const std::filesystem::path dir =
      std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) / name;
  // Clears any files a previous run left.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

uint64_t WriteBenchArchive(const std::filesystem::path& path, uint32_t entries, uint64_t total, VroNameForm form) {
  std::vector<uint32_t> sizes(entries);
  // Sizes cycle from 64 KiB up to 960 KiB; e.g. entry 1 gets (64 + 37) KiB = 101 KiB.
  for (uint32_t i = 0; i < entries; ++i) sizes[i] = (64 + (i * 37) % 897) * 1024;
  uint64_t sum = 0;
  for (uint32_t s : sizes) sum += s;
  // The last entry takes up the difference, so the entries add up to exactly `total`.
  sizes.back() += static_cast<uint32_t>(total - sum);  // exactly `total` bytes of entries

  const bool digest = form == VroNameForm::kEncoded;
  std::vector<uint8_t> head(kVroMagic.begin(), kVroMagic.end());
  AppendLe32(head, entries);
  // Entry data starts after the index, and after the digest when it is present.
  uint32_t offset = static_cast<uint32_t>(IndexEnd(entries)) + (digest ? kVroIndexDigestSize : 0);
  for (uint32_t i = 0; i < entries; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "data/folder%02u/entry_%04u.bin", i % 32, i);
    VroNameField field;
    const std::string narrow(name);
    EncodeEntryName(std::u16string(narrow.begin(), narrow.end()), form, field);
    AppendLe32(head, offset);
    AppendLe32(head, sizes[i]);
    head.insert(head.end(), field.begin(), field.end());
    offset += sizes[i];
  }
  if (digest) {
    // The digest is computed over the index bytes built so far and appended after them.
    const std::string d = IndexDigest(head.data(), entries);
    head.insert(head.end(), d.begin(), d.end());
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  std::vector<char> block(1 << 20);
  uint32_t x = 1;
  // A linear congruential sequence whose top bytes fill 1 MiB; each entry is written from this
  // block in pieces of at most its size.
  for (char& c : block) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  uint64_t bytes = 0;
  for (uint32_t s : sizes) {
    for (uint32_t done = 0; done < s;) {
      const uint32_t n = std::min<uint32_t>(s - done, static_cast<uint32_t>(block.size()));
      out.write(block.data(), n);
      done += n;
    }
    bytes += s;
  }
  return bytes;
}

}  // namespace formats_testing
