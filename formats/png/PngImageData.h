#pragma once

#include <cstdint>
#include <vector>

// The image data of a PNG file (the content of its IDAT chunks) for an 8-bit
// RGBA picture, made without libpng so that it can be compressed on several
// threads: each row gets the filter whose output has the smallest sum of
// absolute (signed) byte values, as libpng chooses by default, and the
// filtered rows are deflated in segments of kImageDataSegment bytes, each
// segment primed with the 32 KiB before it and ended on a byte boundary, so
// the pieces join into one zlib stream. The result depends only on the
// pixels and the level, not on the number of threads. Segments of 32 KiB
// share the work out evenly enough among the threads while costing about
// 1% in size.

inline constexpr uint32_t kImageDataSegment = 32 * 1024;

// Copies one row of width pixels from B, G, R, A to PNG's R, G, B, A order.
void BgraToRgba(const uint8_t* bgra, uint8_t* rgba, uint32_t width);

// The zlib stream of the filtered rows of the width x height picture at
// `bgra` (B, G, R, A bytes per pixel) at zlib level `level` (1-9, or -1 for
// zlib's default), using at most `threads` threads (ParallelRun). Each
// thread keeps its deflate state for the next call. False when memory or
// zlib fails; `out` is then unspecified.
bool CompressImageData(const uint8_t* bgra, uint32_t width, uint32_t height, int level, unsigned threads,
                       std::vector<uint8_t>& out);
