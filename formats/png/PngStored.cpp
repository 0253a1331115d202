/*
 * Writes an uncompressed PNG in one pass. Each row gets a zero filter byte and is swapped to RGBA
 * a band at a time, and the bands are cut into stored deflate blocks of at most 65535 bytes, which
 * may run across band boundaries. The image data's size is known before any row is made, so
 * PngFileWriter can write the IDAT length first. The Adler-32 is updated band by band, and
 * StoredPngBytes gives the same total that gets written.
 */
#include "formats/png/PngStored.h"

#include <libdeflate.h>

#include <algorithm>
#include <vector>

#include "formats/png/PngFileWriter.h"
#include "formats/png/PngRows.h"
#include "formats/reason/FormatReasons.h"

namespace {

constexpr uint32_t kStoredBlock = 65535;  // the most a stored deflate block holds
constexpr size_t kBlockHeader = 5;
constexpr size_t kBand = 64 * 1024;  // rows made in PNG's byte order at a time

// The rows as the image data holds them: each with its filter byte (0, none).
uint64_t RawRowBytes(uint32_t width, uint32_t height) { return (uint64_t{width} * 4 + 1) * height; }

// The zlib stream of stored blocks holding raw bytes: header, blocks, Adler-32.
uint64_t ImageDataBytes(uint64_t raw) { return 2 + raw + (raw + kStoredBlock - 1) / kStoredBlock * kBlockHeader + 4; }

}  // namespace

// For example, 1 x 1 gives 5 raw bytes and image data of 2 + 5 + 5 + 4 = 16 bytes, so the file is
// 57 + 16 = 73 bytes.
uint64_t StoredPngBytes(uint32_t width, uint32_t height) {
  return PngFileWriter::kFrameBytes + ImageDataBytes(RawRowBytes(width, height));
}

bool WriteStoredPng(KaIStream& output, const uint8_t* bgra, uint32_t width, uint32_t height, std::string* error) {
  const size_t lineBytes = size_t{width} * 4 + 1;
  const uint64_t raw = RawRowBytes(width, height);
  const uint64_t imageData = ImageDataBytes(raw);
  if (imageData > PngFileWriter::kMaxImageData) {
    if (error) *error = Reason(reasons::kPngTooLargeUncompressed);
    return false;
  }
  PngFileWriter out(output, width, height, static_cast<uint32_t>(imageData));
  const uint8_t zlibHeader[2] = {0x78, 0x01};  // 32 KiB window, fastest
  out.Put(zlibHeader, sizeof zlibHeader);

  // Every band holds at least one line, even when a single line is longer than 64 KiB; width 100
  // gives 401-byte lines and 163 lines per band.
  const size_t bandLines = std::max<size_t>(1, kBand / lineBytes);
  std::vector<uint8_t> band(bandLines * lineBytes);  // filter bytes stay 0
  uint64_t rawLeft = raw;
  uint32_t blockLeft = 0;
  uint32_t adler = 1;
  for (uint32_t y = 0; y < height && out.ok();) {
    const uint32_t lines = static_cast<uint32_t>(std::min<uint64_t>(bandLines, height - y));
    for (uint32_t i = 0; i < lines; ++i, ++y) {
      // Source rows lie lineBytes - 1 = width * 4 bytes apart; the + 1 leaves each band line's
      // first byte for the filter.
      BgraToRgba(bgra + (lineBytes - 1) * y, band.data() + i * lineBytes + 1, width);
    }
    const size_t bandBytes = lines * lineBytes;
    // The Adler-32 covers the filter bytes too, because they belong to the data the stream
    // inflates to.
    adler = libdeflate_adler32(adler, band.data(), bandBytes);
    for (size_t at = 0; at < bandBytes;) {
      if (blockLeft == 0) {
        blockLeft = static_cast<uint32_t>(std::min<uint64_t>(rawLeft, kStoredBlock));
        // rawLeft is reduced before the header is built, so the block that takes the last raw byte
        // gets the final-block bit. A block opened here can go on into the next band.
        rawLeft -= blockLeft;
        const uint8_t block[kBlockHeader] = {static_cast<uint8_t>(rawLeft == 0),  // the last block, stored
                                             static_cast<uint8_t>(blockLeft), static_cast<uint8_t>(blockLeft >> 8),
                                             static_cast<uint8_t>(~blockLeft), static_cast<uint8_t>(~blockLeft >> 8)};
        out.Put(block, kBlockHeader);
      }
      const size_t piece = std::min<size_t>(blockLeft, bandBytes - at);
      out.Put(band.data() + at, piece);
      at += piece;
      blockLeft -= static_cast<uint32_t>(piece);
    }
  }
  const uint8_t adlerBytes[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                 static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
  out.Put(adlerBytes, sizeof adlerBytes);
  if (!out.Finish()) {
    if (error) *error = Reason(reasons::kPngCannotWrite);
    return false;
  }
  return true;
}
