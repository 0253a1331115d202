#pragma once

#include <cstddef>
#include <cstdint>

// The rows of an 8-bit RGBA PNG picture made from the program's B, G, R, A
// pixels: swapped to PNG's byte order, and filtered.

// Copies one row of width pixels from B, G, R, A to PNG's R, G, B, A order.
void BgraToRgba(const uint8_t* bgra, uint8_t* rgba, uint32_t width);

// Bytes of the filtered rows of a width x height picture: a filter byte and
// the row's bytes per row.
inline size_t FilteredRowsSize(uint32_t width, uint32_t height) { return (size_t{width} * 4 + 1) * height; }

// Writes the filtered rows of the width x height picture at `bgra` to `out`
// (FilteredRowsSize bytes): each row gets the filter whose output has the
// smallest sum of absolute (signed) byte values, as libpng chooses by
// default. The bytes are the same whether or not the vector loops run.
// Throws std::bad_alloc when memory for a few rows runs out.
void FilterRows(const uint8_t* bgra, uint32_t width, uint32_t height, uint8_t* out);
