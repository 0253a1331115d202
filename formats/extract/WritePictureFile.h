#pragma once

#include <cstdint>
#include <string>

#include "common/path/ConfinedPath.h"

class OutputFolder;
struct PictureBuffer;
struct VRO_EXOPT;

// Picture formats of extraction.
enum VroPictureFormat : uint32_t {
  kVroPicturePng = 0,
  kVroPictureGif = 1,
};

// The bytes that writing a picture of width x height in format holds beside
// the picture.
uint64_t PictureFileWork(uint32_t format, uint64_t width, uint64_t height);

// Writes a rendered frame beneath an output folder (OutputFile.h) as a PNG
// (zlib's default level) or a single-frame GIF (background 0x00FF00FF with
// TRANSPARENTBG in options, else opaque 0xFFFF00FF; delay 100 ms). The
// file is written whole or not at all; a file already at the target stays
// when anything fails. False, with the reason in error when given, for
// another format and a failed encoding or write.
bool WritePictureFile(const PictureBuffer& picture, OutputFolder& folder, const ConfinedTarget& target,
                      uint32_t format, const VRO_EXOPT* options, std::string* error = nullptr);
