/*
 * Writes a PNG with a single IDAT chunk whose length is given up front. The constructor writes the
 * signature, IHDR and the IDAT length and type. Put then streams exactly that many image bytes
 * while extending the chunk CRC, and Finish writes the IDAT CRC and an empty IEND. Any failed
 * write, or more or fewer bytes than declared, latches ok_ to false. Later writes are then
 * skipped, and Finish returns the result.
 */
#include "formats/png/PngFileWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <iterator>

#include "common/stream/KaMemStream.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kHeaderData = 13;

uint8_t* PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
  return p + 4;
}

uint8_t* PutType(uint8_t* p, const char (&type)[5]) { return std::copy_n(type, 4, p); }

}  // namespace

PngFileWriter::PngFileWriter(KaIStream& output, uint32_t width, uint32_t height, uint32_t imageDataBytes)
    : output_(output), left_(imageDataBytes) {
  if (auto* memory = dynamic_cast<KaMemStream*>(&output)) {
    // Summed in 64 bits so that a position near the stream limit cannot wrap; the whole file is
    // reserved in one step.
    const uint64_t end = uint64_t{memory->Tell()} + kFrameBytes + imageDataBytes;
    ok_ = end < kStreamRest && memory->Reserve(static_cast<uint32_t>(end));
  }
  uint8_t head[8 + 12 + kHeaderData + 8];
  uint8_t* p = std::copy(std::begin(kSignature), std::end(kSignature), head);
  p = PutU32(p, kHeaderData);
  uint8_t* const header = p;
  p = PutType(p, "IHDR");
  p = PutU32(p, width);
  p = PutU32(p, height);
  const uint8_t layout[5] = {8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, adaptive filters, not interlaced
  p = std::copy(std::begin(layout), std::end(layout), p);
  // The chunk CRC covers the type and the 13 data bytes, 17 in all, but not the length.
  p = PutU32(p, libdeflate_crc32(0, header, static_cast<size_t>(p - header)));
  p = PutU32(p, imageDataBytes);
  uint8_t* const type = p;
  p = PutType(p, "IDAT");
  Write(head, static_cast<size_t>(p - head));
  // Starts the IDAT CRC over its type; Put adds the data.
  crc_ = libdeflate_crc32(0, type, 4);
}

void PngFileWriter::Write(const uint8_t* data, size_t n) {
  if (ok_) ok_ = output_.Write(data, static_cast<uint32_t>(n));
}

void PngFileWriter::Put(const uint8_t* data, size_t n) {
  if (n > left_) ok_ = false;
  if (!ok_) return;
  left_ -= n;
  crc_ = libdeflate_crc32(crc_, data, n);
  Write(data, n);
}

bool PngFileWriter::Finish() {
  if (left_ != 0) ok_ = false;
  // 16 bytes: the IDAT CRC, then IEND's zero length, type and CRC.
  uint8_t tail[4 + 12];
  uint8_t* p = PutU32(tail, crc_);
  p = PutU32(p, 0);
  uint8_t* const type = p;
  p = PutType(p, "IEND");
  p = PutU32(p, libdeflate_crc32(0, type, 4));
  Write(tail, static_cast<size_t>(p - tail));
  return ok_;
}
