#pragma once

#include <cstdint>
#include <string>

#include "common/stream/KaIStream.h"

// PNG files to and from 32-bit pictures (B, G, R, A bytes per pixel, rows
// packed). Files are read through libpng: every libpng call sequence runs in a
// small function of its own that holds no C++ object, so libpng's error jump
// never skips a destructor, and a libpng error is reported as false with its
// message. Files are written without libpng (PngStored.h, PngCompressed.h).

// Decodes the whole PNG in `source` (read from position 0) into `pixels`, which
// is cleared first, and stores its size in width and height. Every colour type
// and bit depth gives 4 bytes per pixel: palettes and grey are expanded, 16-bit
// channels are scaled to 8 bits, tRNS becomes alpha and pictures without alpha
// get 0xFF; a gAMA chunk is applied against a display gamma of 2.2. Background
// (bKGD) and significant-bits (sBIT) chunks do not change the pixels.
// False when the source does not open, does not start with the PNG signature,
// is damaged or ends early, or the picture exceeds kMaxPictureBytes; pixels is
// then empty, width and height are unchanged and `error` (when given) says why.
bool DecodePng(KaIStream& source, KaIStream& pixels, uint32_t& width, uint32_t& height,
               std::string* error = nullptr);

// Reads the picture size from the header chunk of the PNG in `source` (from
// position 0; the position afterwards is undefined) without decoding
// anything. False when the source does not open or does not start with the
// PNG signature and a header chunk.
bool ReadPngSize(KaIStream& source, uint32_t& width, uint32_t& height);

// Writes an 8-bit RGBA PNG of the width x height picture at `pixels` (width x
// height x 4 bytes) to `output` at its position, in one pass on the calling
// thread. `level` is the zlib level, -1 (zlib's default, 6) or 0-9; level 0
// writes rows unfiltered in stored blocks (PngStored.h), as filtering gains
// nothing without compression; other levels filter the rows and deflate them
// with libdeflate (PngCompressed.h). The file depends only on the pixels and
// the level. False for an empty or oversized picture, a level outside -1..9,
// a stream that does not open, memory that runs out or a failed write (the
// bytes written so far stay in `output`); `error` (when given) says why.
bool EncodePng(KaIStream& output, const uint8_t* pixels, uint32_t width, uint32_t height, int level,
               std::string* error = nullptr);
