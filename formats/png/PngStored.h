#pragma once

#include <cstdint>
#include <string>

#include "common/stream/KaIStream.h"

// Uncompressed (level 0) PNG files: the image data is a zlib stream of
// stored deflate blocks, so it is made in one pass over the rows without a
// compressor. Pictures served to the page are written this way.

// The bytes of the file WriteStoredPng writes for a width x height picture
// (at most kMaxPictureBytes).
uint64_t StoredPngBytes(uint32_t width, uint32_t height);

// Writes an 8-bit RGBA PNG of the width x height picture at `bgra` (B, G, R, A
// bytes per pixel, rows packed; width and height at least 1, the picture at
// most kMaxPictureBytes) to `output` at its position: rows unfiltered, the
// image data one zlib stream of stored blocks of up to 65535 bytes in one IDAT
// chunk. The rows go to the output a band of about 64 KiB at a time; a memory
// stream is given room for the whole file first. False when a write fails
// (the bytes written so far stay in `output`), with the reason in `error`.
bool WriteStoredPng(KaIStream& output, const uint8_t* bgra, uint32_t width, uint32_t height, std::string* error);
