#pragma once

#include <cstdint>
#include <string>

#include "common/stream/KaIStream.h"

// Compressed PNG files: the rows filtered (PngRows.h) and deflated whole by
// libdeflate into one zlib stream in one IDAT chunk. libdeflate compresses
// several times faster than zlib at the same level, so one thread does the
// work, and the file depends only on the pixels and the level.

// Writes an 8-bit RGBA PNG of the width x height picture at `bgra` (B, G, R, A
// bytes per pixel, rows packed; width and height at least 1, the picture at
// most kMaxPictureBytes) to `output` at its position, compressed at `level`
// (1-9 on zlib's scale; -1 is 6, zlib's default). Each thread that writes
// keeps its compressor (at most 0.7 MiB) for the next picture, and its two
// buffers while they hold at most 5 MiB each (pictures up to 1024 x 1024
// pixels). False when memory runs out or a write fails
// (the bytes written so far stay in `output`), with the reason in `error`.
bool WriteCompressedPng(KaIStream& output, const uint8_t* bgra, uint32_t width, uint32_t height, int level,
                        std::string* error);
