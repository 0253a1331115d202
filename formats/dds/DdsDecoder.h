#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/stream/KaIStream.h"
#include "common/stream/KaMemStream.h"

// Decodes the top surface of a DirectDraw Surface file into a 32-bit picture
// (B, G, R, A bytes per pixel, rows packed): the block formats DXT1 to DXT5,
// RXGB, ATI1 and ATI2, and the uncompressed RGB layouts A8R8G8B8, X8R8G8B8,
// A8B8G8R8, X8B8G8R8, A1R5G5B5, X1R5G5B5, A4R4G4B4, X4R4G4B4, R8G8B8 and
// R5G6B5, recognised by their bit count and masks. Mipmaps, cube faces and
// the "DX10" header extension are not read.
class DdsDecoder {
 public:
  // Decodes `source` (a whole DDS file from position 0). Empties the picture
  // first. True when the header is accepted: the picture is then decoded, or,
  // for an uncompressed layout not listed above, left empty with width and
  // height set. False for a stream that does not open or is shorter than the
  // 128-byte header, a wrong magic or header sizes, a "DX10" header, a format
  // that is neither RGB nor a known FourCC, a picture larger than
  // kMaxPictureBytes, a row pitch shorter than a row, or surface data shorter
  // than width and height need; `error` then says why and the picture is
  // empty.
  bool Load(KaIStream& source);
  // As Load, but also refused, before anything is decoded, when the header's
  // size is not expectedWidth x expectedHeight.
  bool Load(KaIStream& source, uint32_t expectedWidth, uint32_t expectedHeight);

  KaMemStream pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string error;

 private:
  struct Size {
    uint32_t width, height;
  };
  bool Decode(KaIStream& source, std::optional<Size> expected);
};
