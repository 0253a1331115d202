/*
 * Turns palette frames into 32-bit pictures. ApplyPalette expands a stream of index bytes through
 * one palette, and PaletteGridCells lays out one cell per palette. RenderPaletteGrid joins the
 * two: for each cell it copies the same indices into a scratch stream, expands them with that
 * cell's palette and blits the result into a grid picture sized from the cells' reach.
 */
#include "formats/render/FramePalette.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "formats/archive/VroSubFile.h"
#include "formats/pixel/PictureSize.h"
#include "formats/render/PictureOps.h"

bool ApplyPalette(KaMemStream& pixels, const VroImgNode& node, uint32_t paletteIndex,
                  const std::vector<uint32_t>* colors) {
  if (node.format != kImgA1R5G5B5) return false;
  if (!colors) {
    if (!node.owner || paletteIndex >= node.owner->palettes.size()) return false;
    colors = &node.owner->palettes[paletteIndex];
  }
  // Zero-filled and 256 entries long, so every byte value indexes inside the table, and colours
  // past the 256th are ignored.
  std::array<uint32_t, 256> table{};
  std::copy_n(colors->begin(), std::min<size_t>(colors->size(), table.size()), table.begin());

  const uint32_t count = pixels.GetSize();
  // Checked before the stream is locked at count * 4 bytes, so the grown picture stays within
  // kMaxPictureBytes.
  if (count > kMaxPictureBytes / 4) return false;
  if (count == 0) return pixels.Seek(0, kSeekBegin);
  // Grown in place, from the last index to the first: each pixel is written
  // over indices that have already been read.
  uint8_t* p = pixels.Lock(0, count * 4, kLockReadWrite);
  if (!p) return false;
  // With 3 indices, pixel 2 writes bytes 8-11 first, then pixel 1 writes bytes 4-7, and pixel 0
  // overwrites bytes 0-3 only after index 0 has been read.
  for (uint32_t i = count; i-- > 0;) {
    const uint32_t colour = table[p[i]];
    std::memcpy(p + size_t{i} * 4, &colour, 4);
  }
  return pixels.Seek(0, kSeekBegin);
}

std::vector<PaletteGridCell> PaletteGridCells(uint64_t w, uint64_t h, const VRO_EXOPT& options, size_t palettes,
                                              uint64_t& right, uint64_t& bottom) {
  const uint64_t maxWidth = std::max<uint64_t>(options.gridMaxWidth, w);
  const uint64_t maxHeight = std::max<uint64_t>(options.gridMaxHeight, h);
  std::vector<PaletteGridCell> cells{{0, 0}};
  right = w;
  bottom = h;
  while (cells.size() < palettes) {
    PaletteGridCell next{cells.back().x + w + options.gridGapX, cells.back().y};
    // Example: with w 100, gap 10 and maxWidth 250, cells go to x 0 and 110; the next would start
    // at 220 and reach 320, so it moves to x 0 on a new row.
    if (next.x + w > maxWidth) next = {0, next.y + h + options.gridGapY};
    // Once a row is too low the whole layout ends, so later palettes get no cell and fewer cells
    // than palettes can be returned.
    if (next.y + h > maxHeight) break;
    cells.push_back(next);
    right = std::max(right, next.x + w);
    bottom = std::max(bottom, next.y + h);
  }
  return cells;
}

bool RenderPaletteGrid(const std::vector<uint8_t>& indices, const VroImgNode& node, const VRO_EXOPT& options,
                       PictureBuffer& out) {
  const std::vector<std::vector<uint32_t>>* palettes = node.owner ? &node.owner->palettes : nullptr;
  if (!palettes || palettes->empty()) return false;
  uint64_t right = 0, bottom = 0;
  const std::vector<PaletteGridCell> cells =
      PaletteGridCells(node.width, node.height, options, palettes->size(), right, bottom);

  uint32_t bytes = 0;
  if (!PictureByteCount(right, bottom, bytes)) return false;
  PictureBuffer grid;
  grid.width = static_cast<uint32_t>(right);
  grid.height = static_cast<uint32_t>(bottom);
  // An empty grid is not locked; otherwise the whole pixel store is locked for writing before any
  // cell is blitted.
  if (bytes != 0 && !grid.pixels.Lock(0, bytes, kLockWrite)) return false;
  KaMemStream cell;
  for (size_t i = 0; i < cells.size(); ++i) {
    // Each cell starts from a fresh copy of the indices, because ApplyPalette rewrites its stream
    // in place.
    cell.Clear();
    if (!indices.empty() && !cell.Write(indices.data(), static_cast<uint32_t>(indices.size()))) return false;
    // Skipping rather than failing keeps the other cells when one palette cannot be applied.
    if (!ApplyPalette(cell, node, static_cast<uint32_t>(i), nullptr)) continue;
    BlitImage(grid.pixels, grid.width, grid.height, static_cast<uint32_t>(cells[i].x),
              static_cast<uint32_t>(cells[i].y), cell, node.width, node.height, node.width, node.height);
  }
  grid.pixels.Seek(0, kSeekBegin);
  // The grid is built locally and moved only here, so every earlier return leaves out as it was.
  out = std::move(grid);
  return true;
}
