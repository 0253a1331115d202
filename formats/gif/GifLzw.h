#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/stream/KaIStream.h"

// The image data of one GIF image: the minimum code size byte, the codes in
// sub-blocks of at most 255 bytes each preceded by its length, and the
// terminating empty block. Kept in pieces of a fixed size, so that a large
// image never needs one large allocation, nor room to spare beyond a piece.
class GifImageData {
 public:
  bool operator==(const GifImageData&) const = default;
  uint64_t size() const { return size_; }
  // Appends the bytes to out at its position; false when a write fails.
  bool WriteTo(KaIStream& out) const;
  // The bytes in one piece.
  std::vector<uint8_t> Bytes() const;

 private:
  friend class GifImageDataWriter;
  std::vector<std::vector<uint8_t>> pieces_;
  uint64_t size_ = 0;
};

// GIF's LZW coding of 8-bit palette indices (minimum code size 8) with the
// block framing above.
//
// The code stream starts with a clear code (256) and ends with the end code
// (257); the code width grows from 9 bits after code 2^w has been assigned,
// up to 12, and the dictionary is cleared (after one more code) when it is
// full. Codes are packed least significant bit first. Throws std::bad_alloc
// when memory runs out.
GifImageData EncodeGifImageData(const uint8_t* indices, size_t count);
