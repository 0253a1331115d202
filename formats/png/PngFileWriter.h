#pragma once

#include <cstddef>
#include <cstdint>

#include "common/stream/KaIStream.h"

// The frame of the PNG files this program writes: the signature, the header
// chunk of an 8-bit RGBA picture (not interlaced), one IDAT chunk whose
// length is known before its data, and IEND. The image data goes to the
// output in pieces as it is made, and the IDAT chunk's CRC is kept on the
// way, so no copy of the whole file is needed.
class PngFileWriter {
 public:
  // Bytes of the file around the image data.
  static constexpr size_t kFrameBytes = 8 + 25 + 8 + 4 + 12;
  // The most image data one chunk may hold.
  static constexpr uint64_t kMaxImageData = 0x7FFFFFFF;

  // Writes the signature, the header chunk and the start of the IDAT chunk
  // to `output` at its position. imageDataBytes is at most kMaxImageData. A
  // memory stream is first given room for the whole file, so it grows once.
  PngFileWriter(KaIStream& output, uint32_t width, uint32_t height, uint32_t imageDataBytes);
  PngFileWriter(const PngFileWriter&) = delete;
  PngFileWriter& operator=(const PngFileWriter&) = delete;

  // The next n bytes of the image data. After a failed write nothing more
  // is written.
  void Put(const uint8_t* data, size_t n);
  // Ends the IDAT chunk with its CRC and writes IEND. True when every write
  // succeeded and exactly imageDataBytes were put; otherwise the bytes
  // written so far stay in the output.
  bool Finish();
  // False once a write has failed.
  bool ok() const { return ok_; }

 private:
  void Write(const uint8_t* data, size_t n);

  KaIStream& output_;
  bool ok_ = true;
  uint32_t crc_ = 0;
  uint64_t left_ = 0;
};
