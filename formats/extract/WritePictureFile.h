#pragma once

#include <cstdint>
#include <string>

#include "common/path/ConfinedPath.h"

class OutputFolder;
class Vro;
struct VroImgNode;
struct VRO_EXOPT;

// Picture formats of extraction.
enum VroPictureFormat : uint32_t {
  kVroPicturePng = 0,
  kVroPictureGif = 1,
};

// Renders one frame of the archive's sprite entries with the options (none:
// no effects) and writes it to path as a PNG (zlib's default level) or a
// single-frame GIF (background 0x00FF00FF with TRANSPARENTBG, else opaque
// 0xFFFF00FF; delay 100 ms). The file is written whole or not at all
// (OutputFile.h); a file already at path stays when anything fails. False,
// with the reason in error when given, for an empty path, another format, a
// frame that cannot be rendered, and a failed encoding or write.
bool WritePictureFile(Vro& archive, VroImgNode& node, const std::u16string& path, uint32_t format,
                      const VRO_EXOPT* options, std::string* error = nullptr);
// The same for a file beneath an output folder (OutputFile.h).
bool WritePictureFile(Vro& archive, VroImgNode& node, OutputFolder& folder, const ConfinedTarget& target,
                      uint32_t format, const VRO_EXOPT* options, std::string* error = nullptr);
