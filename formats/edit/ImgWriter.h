#pragma once

#include <cstdint>
#include <vector>

#include "common/stream/KaIStream.h"

// Writers of the sprite container format that Vro::ParseImgEntry reads. Each
// builds its bytes first, refuses what the reader would refuse before a byte
// is written, and then writes at the stream's position with one checked
// Write. False means: the stream does not open, the input is refused, or the
// write failed (a file stream may then hold part of the bytes past its
// position; the position itself is unchanged).

// The 32-byte header: the 18-byte magic, six zero bytes, version and frame
// count for version 1; for every other version the 16-byte magic, the node
// table's size, a zero word, version and frame count.
bool WriteImgHeader(uint32_t version, KaIStream& stream, uint32_t frameCount, uint32_t indexSize);

// The palette section of a version (colours 0xAARRGGBB, written R, G, B, A):
// - 1, 2: nothing;
// - 4: the first palette's colours after their count; no palette, or an empty
//   first one, is written as one transparent colour;
// - 5: the section of an empty container with frameCount frames: no textures,
//   the container's total size, no colours (the palettes are not written);
// - 6: every palette after their count, an empty palette (or none at all) as
//   one transparent colour.
// Refused: other versions, more than 256 palettes in version 6, and a written
// palette of more than 256 colours.
bool WriteImgPalettes(uint32_t version, const std::vector<std::vector<uint32_t>>& palettes, uint32_t frameCount,
                      KaIStream& stream);

// WriteImgPalettes with paletteCount empty palettes.
bool WriteEmptyImgPalettes(uint32_t frameCount, uint32_t version, uint32_t paletteCount, KaIStream& stream);

// An empty container: frame 0 is one transparent stored A1R5G5B5 pixel and
// every other frame links to it, so every frame renders as one transparent
// pixel; version 4 and 6 containers get transparent one-colour palettes
// (paletteCount of them in version 6, at least one). Refused like the header
// and palettes, and for a frame count whose container would not fit in 32
// bits.
bool WriteEmptyImg(uint32_t version, KaIStream& stream, uint32_t paletteCount, uint32_t frameCount);
