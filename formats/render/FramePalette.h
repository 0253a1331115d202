#pragma once

#include <cstdint>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "formats/options/ExtractOptions.h"
#include "formats/render/PictureBuffer.h"
#include "formats/sprite/VroImgNode.h"

// Palette frames: frames of versions 4, 5 and 6 whose data holds one palette
// index byte per pixel.

// Replaces the index bytes that fill `pixels` by 32-bit pixels (position 0):
// index i gives colour i of the palette (0xAARRGGBB, written as B, G, R, A),
// or 0x00000000 past the palette's end. The palette is `colors` when given,
// else palette number paletteIndex of the node's container. False, with the
// pixels unchanged, when the node's format is not 14 (A1R5G5B5, which palette
// frames carry), the palette number is past the container's palettes, the
// node has no container, or the result would exceed kMaxPictureBytes.
bool ApplyPalette(KaMemStream& pixels, const VroImgNode& node, uint32_t paletteIndex,
                  const std::vector<uint32_t>* colors);

// A cell of the palette grid: the position of one copy of the frame.
struct PaletteGridCell {
  uint64_t x = 0, y = 0;
};

// The cells that RenderPaletteGrid places for a frame of width x height and
// `palettes` palettes (at least one cell), and how far they reach: the size
// of the grid's picture.
std::vector<PaletteGridCell> PaletteGridCells(uint64_t width, uint64_t height, const VRO_EXOPT& options,
                                              size_t palettes, uint64_t& right, uint64_t& bottom);

// One picture showing the frame once per palette of its container, cell i
// with palette i. Cells of the frame's size go left to right from (0, 0),
// gridGapX apart; a cell that would pass max(gridMaxWidth, frame width)
// starts a new row gridGapY below; placing stops at the first cell that would
// pass max(gridMaxHeight, frame height) (the first cell is always placed) or
// when every palette has its cell. The picture is as large as the cells
// reach, transparent where no cell is; a cell whose palette cannot be applied
// stays transparent. `indices` are the frame's width x height index bytes.
// False, with `out` unchanged, when the container has no palette or the
// picture would exceed kMaxPictureBytes.
bool RenderPaletteGrid(const std::vector<uint8_t>& indices, const VroImgNode& node, const VRO_EXOPT& options,
                       PictureBuffer& out);
