#pragma once

#include <cstdint>
#include <string>

#include "common/stream/KaIStream.h"

// Uncompressed (level 0) PNG files, written without libpng: a level-0 PNG is
// its header chunk, one IDAT chunk holding a zlib stream of stored deflate
// blocks, and IEND, so it is made in one pass over the rows. Pictures served
// to the page are written this way.

// Writes an 8-bit RGBA PNG of the width x height picture at `bgra` (B, G, R, A
// bytes per pixel, rows packed; width and height at least 1, the picture at
// most kMaxPictureBytes) to `output` at its position: rows unfiltered, the
// image data one zlib stream of stored blocks of up to 65535 bytes in one IDAT
// chunk. Pieces of at most one row go to the output at a time; a memory
// stream is given room for the whole file first. False when a write fails
// (the bytes written so far stay in `output`), with the reason in `error`.
bool WriteStoredPng(KaIStream& output, const uint8_t* bgra, uint32_t width, uint32_t height, std::string* error);
