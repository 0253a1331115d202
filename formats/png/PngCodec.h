#pragma once

#include <cstdint>
#include <string>

#include "common/stream/KaIStream.h"

// PNG files to and from 32-bit pictures (B, G, R, A bytes per pixel, rows
// packed), over libpng (except for level-0 files). Every libpng call sequence runs in a small function of
// its own that holds no C++ object, so libpng's error jump never skips a
// destructor; a libpng error is reported as false with its message.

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

// Writes an 8-bit RGBA PNG of the width x height picture at `pixels` (width x
// height x 4 bytes) to `output` at its position. `level` is the zlib level,
// -1 (library default) or 0-9; level 0 writes rows unfiltered, as filtering
// gains nothing without compression, in stored blocks without libpng
// (PngStored.h). A compressed picture of two segments (64 KiB) or more is
// filtered and compressed on up to 4 threads (PngImageData.h, ParallelRun.h);
// the file is the same whatever the number of threads. False for an empty or
// oversized picture, a level outside -1..9, a stream that does not open, or a
// failed write (the bytes written so far stay in `output`); `error` (when
// given) says why.
bool EncodePng(KaIStream& output, const uint8_t* pixels, uint32_t width, uint32_t height, int level,
               std::string* error = nullptr);
