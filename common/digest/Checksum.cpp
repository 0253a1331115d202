/*
 * Computes zlib's Adler-32 and CRC-32 of a buffer or of a file through one pair of helpers that
 * take the zlib function as a pointer. A file is fed block by block by FeedStreamBlocks.
 */
#include "common/digest/Checksum.h"

#include <zlib.h>

#include "common/digest/StreamBlocks.h"
#include "common/stream/KaFileStreams.h"

namespace {

using ZlibSum = uLong (*)(uLong, const Bytef*, uInt);

uint32_t SumBuffer(ZlibSum sum, const uint8_t* data, uint32_t size) {
  if (!data || size == 0) return 0;
  // sum(0, nullptr, 0) yields the algorithm's starting value: 1 for Adler-32 and 0 for CRC-32.
  return static_cast<uint32_t>(sum(sum(0, nullptr, 0), data, size));
}

uint32_t SumFile(ZlibSum sum, const std::u16string& path) {
  // The stream is opened in its default mode, which the tests show fails while another stream
  // holds the file.
  KaIFileStream in(path);
  uLong value = sum(0, nullptr, 0);
  const bool ok = FeedStreamBlocks(in, [&](const uint8_t* data, uint32_t size) { value = sum(value, data, size); });
  // An empty file feeds no blocks, so value keeps the starting value.
  return ok ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

uint32_t BufferAdler32(const uint8_t* data, uint32_t size) { return SumBuffer(adler32, data, size); }
uint32_t BufferCrc32(const uint8_t* data, uint32_t size) { return SumBuffer(crc32, data, size); }
uint32_t FileAdler32(const std::u16string& path) { return SumFile(adler32, path); }
uint32_t FileCrc32(const std::u16string& path) { return SumFile(crc32, path); }
