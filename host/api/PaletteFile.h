#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Palette files, read and written by the page ("OpenPaletteFile",
// "SavePaletteFile"). All words little-endian u32, no magic:
//   palette count P, then P times: colour count n, then n colours
//   (0xAARRGGBB, stored as the bytes blue, green, red, alpha).
// Nothing follows the last palette; bytes after it are not looked at.

using PaletteList = std::vector<std::vector<uint32_t>>;

// The most palettes, and colours in one palette, that a file may hold.
inline constexpr uint32_t kPaletteFileLimit = 256;

// The palettes of a palette file's bytes, colours as stored. Nothing, with
// the reason in error (said of the file as "it"), for fewer than 8 bytes, a
// palette count of 0 or above 256, a colour count above 256 (naming the
// palette), or counts that run past the end of the bytes (naming the palette
// where they do).
std::optional<PaletteList> ParsePaletteFile(std::span<const uint8_t> bytes, std::string& error);

// ParsePaletteFile of the file at path, opened for reading shared with other
// openers; nothing, with the reason in error, when it does not open, cannot
// be read or is no palette file.
std::optional<PaletteList> ReadPaletteFile(const std::u16string& path, std::string& error);

// Writes palettes (colours as stored) as the file at path, replacing what is
// there only by the whole new file (ReplaceFileSafely). Refused, before
// anything is touched, for more than 256 palettes or a palette of more than
// 256 colours, which no reader takes back. An empty list writes the count 0
// alone. False, with the reason in error, when nothing was written.
bool WritePaletteFile(const std::u16string& path, const PaletteList& palettes, std::string& error);
