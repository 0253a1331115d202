#include "formats/png/PngStored.h"

#include <algorithm>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "formats/png/PngChecksums.h"
#include "formats/png/PngImageData.h"

namespace {

constexpr uint32_t kStoredBlock = 65535;  // the most a stored deflate block holds
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kChunkFrame = 12;  // length, type and CRC around a chunk's data
constexpr size_t kIhdrData = 13;
constexpr size_t kZlibFrame = 6;  // the zlib header and the Adler-32 after the blocks
constexpr size_t kBlockHeader = 5;

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Hands the file to the output piece by piece, keeping the CRC of the bytes
// that the IDAT chunk's CRC covers.
class PieceWriter {
 public:
  explicit PieceWriter(KaIStream& output) : output_(output) {}

  void Put(const uint8_t* p, size_t n) {
    if (counting_) crc_ = PngCrc32(crc_, p, n);
    if (ok_) ok_ = output_.Write(p, static_cast<uint32_t>(n));
  }
  void StartCrc() {
    counting_ = true;
    crc_ = 0;
  }
  uint32_t EndCrc() {
    counting_ = false;
    return crc_;
  }
  bool ok() const { return ok_; }

 private:
  KaIStream& output_;
  bool ok_ = true;
  bool counting_ = false;
  uint32_t crc_ = 0;
};

}  // namespace

bool WriteStoredPng(KaIStream& output, const uint8_t* bgra, uint32_t width, uint32_t height, std::string* error) {
  const size_t lineBytes = size_t{width} * 4 + 1;  // the filter byte (0, none) and the row
  const uint64_t raw = uint64_t{lineBytes} * height;
  const uint64_t blocks = (raw + kStoredBlock - 1) / kStoredBlock;
  const uint64_t idat = kZlibFrame + raw + blocks * kBlockHeader;
  const uint64_t total = sizeof kSignature + kChunkFrame + kIhdrData + kChunkFrame + idat + kChunkFrame;
  if (auto* memory = dynamic_cast<KaMemStream*>(&output)) {
    const uint64_t end = uint64_t{memory->Tell()} + total;
    if (end >= kStreamRest || !memory->Reserve(static_cast<uint32_t>(end))) {
      if (error) *error = "cannot write the PNG data: out of memory";
      return false;
    }
  }
  PieceWriter out(output);

  uint8_t header[sizeof kSignature + kChunkFrame + kIhdrData + 4];
  std::copy(std::begin(kSignature), std::end(kSignature), header);
  uint8_t* ihdr = header + sizeof kSignature;
  PutU32(ihdr, kIhdrData);
  std::copy_n("IHDR", 4, ihdr + 4);
  PutU32(ihdr + 8, width);
  PutU32(ihdr + 12, height);
  const uint8_t layout[5] = {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, adaptive filters, not interlaced
  std::copy(std::begin(layout), std::end(layout), ihdr + 16);
  PutU32(ihdr + 21, PngCrc32(0, ihdr + 4, 4 + kIhdrData));
  uint8_t* idatStart = ihdr + kChunkFrame + kIhdrData;
  PutU32(idatStart, static_cast<uint32_t>(idat));
  out.Put(header, idatStart + 4 - header);
  out.StartCrc();
  const uint8_t idatType[] = {'I', 'D', 'A', 'T', 0x78, 0x01};  // then the zlib header: 32 KiB window, fastest
  out.Put(idatType, sizeof idatType);

  // Each row is made in PNG's byte order here, then cut into the blocks.
  std::vector<uint8_t> line(lineBytes);
  uint64_t rawLeft = raw;
  uint32_t blockLeft = 0;
  uint32_t adler = 1;
  for (uint32_t y = 0; y < height && out.ok(); ++y) {
    BgraToRgba(bgra + (lineBytes - 1) * y, line.data() + 1, width);
    adler = PngAdler32(adler, line.data(), lineBytes);
    for (size_t at = 0; at < lineBytes;) {
      if (blockLeft == 0) {
        blockLeft = static_cast<uint32_t>(std::min<uint64_t>(rawLeft, kStoredBlock));
        rawLeft -= blockLeft;
        const uint8_t block[kBlockHeader] = {static_cast<uint8_t>(rawLeft == 0),  // the last block, stored
                                             static_cast<uint8_t>(blockLeft), static_cast<uint8_t>(blockLeft >> 8),
                                             static_cast<uint8_t>(~blockLeft), static_cast<uint8_t>(~blockLeft >> 8)};
        out.Put(block, kBlockHeader);
      }
      const size_t piece = std::min<size_t>(blockLeft, lineBytes - at);
      out.Put(line.data() + at, piece);
      at += piece;
      blockLeft -= static_cast<uint32_t>(piece);
    }
  }
  // The Adler-32 ends the zlib stream and the IDAT chunk's data; then the
  // chunk's CRC and the empty IEND chunk.
  uint8_t adlerBytes[4];
  PutU32(adlerBytes, adler);
  out.Put(adlerBytes, sizeof adlerBytes);
  uint8_t end[4 + kChunkFrame] = {};
  PutU32(end, out.EndCrc());
  std::copy_n("IEND", 4, end + 8);
  PutU32(end + 12, PngCrc32(0, end + 8, 4));
  out.Put(end, sizeof end);
  if (!out.ok()) {
    if (error) *error = "cannot write the PNG data";
    return false;
  }
  return true;
}
