/*
 * Tests EntrySource against real files in a temporary folder. Ranges at varied offsets and lengths
 * come out byte for byte, while a range past the end and a memory stream are refused. A file cut
 * short or grown after Open is seen through the opened descriptor.
 */
#include "formats/extract/EntrySource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/stream/KaFileStreams.h"
#include "common/stream/KaMemStream.h"
#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::vector<uint8_t> Numbered(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The value wraps modulo 256, and the i / 251 term keeps the pattern from repeating every 256
  // bytes, so a wrong offset shows up as wrong bytes; e.g. byte 300 is (2100 + 1) mod 256 = 53.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Copies [offset, offset + size) into a new file; its bytes, or nothing.
std::optional<std::vector<uint8_t>> Copy(const EntrySource& source, const fs::path& out, uint32_t offset,
                                         uint32_t size, std::string& error) {
  // O_TRUNC empties the output each time, since every copy reuses the same path.
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool ok = source.CopyTo(fd, offset, size, error);
  ::close(fd);
  if (!ok) return std::nullopt;
  return ReadFileBytes(out);
}

TEST(EntrySource, CopiesRangesAtAnyAlignment) {
  TempDir dir;
  const std::vector<uint8_t> bytes = Numbered(3 * 4096 + 123);
  WriteFileBytes(dir.path() / "archive", bytes);
  KaFileStream stream(dir.Wide("archive"), kStreamShareRead | kStreamShareWrite);
  EntrySource source;
  ASSERT_TRUE(source.Open(stream));
  std::string error;
  // The pairs cover a page-aligned start, a long unaligned run crossing pages, two bytes
  // straddling a page boundary, and the tail: 12000 + 411 = 12411 = 3 * 4096 + 123, the file's
  // last byte.
  for (const auto& [offset, size] : {std::pair<uint32_t, uint32_t>{0, 4096}, {1, 9000}, {4095, 2}, {12000, 411}}) {
    const auto copied = Copy(source, dir.path() / "out", offset, size, error);
    ASSERT_TRUE(copied) << error;
    EXPECT_EQ(*copied, std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size)) << offset;
  }
  // A range ending one byte past the end must fail instead of giving a short copy.
  EXPECT_FALSE(Copy(source, dir.path() / "out", 12000, 412, error)) << "past the end";

  KaMemStream memory;
  EXPECT_FALSE(EntrySource().Open(memory)) << "a memory stream has no file";
}

// Another program cutting the archive short while entries are copied makes
// the copy fail, with the reason; a file that grew is read past its first
// size.
TEST(EntrySource, AFileCutShortOrGrownMeanwhile) {
  TempDir dir;
  const std::vector<uint8_t> bytes = Numbered(64 * 1024);
  WriteFileBytes(dir.path() / "archive", bytes);
  KaFileStream stream(dir.Wide("archive"), kStreamShareRead | kStreamShareWrite);
  EntrySource source;
  ASSERT_TRUE(source.Open(stream));
  // The file shrinks to 4096 bytes after Open, so the copy of [1000, 61000) runs out of bytes and
  // must give the end-early reason.
  ASSERT_EQ(::truncate((dir.path() / "archive").c_str(), 4096), 0);
  std::string error;
  EXPECT_FALSE(Copy(source, dir.path() / "out", 1000, 60000, error));
  EXPECT_NE(error.find("end early"), std::string::npos) << error;

  const std::vector<uint8_t> longer = Numbered(128 * 1024);
  WriteFileBytes(dir.path() / "archive", longer);
  // The file is now 128 KiB, and [60000, 120000) reaches past its first 64 KiB yet is copied:
  // CopyTo checks against no size recorded at Open.
  const auto copied = Copy(source, dir.path() / "out", 60000, 60000, error);
  ASSERT_TRUE(copied) << error;
  EXPECT_EQ(*copied, std::vector<uint8_t>(longer.begin() + 60000, longer.begin() + 120000));
}

}  // namespace
