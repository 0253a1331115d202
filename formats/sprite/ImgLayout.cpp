// The layout sizes of a sprite container, as the editors copy it piece by piece.
#include "formats/archive/VroFormat.h"
#include "formats/archive/VroSubFile.h"

namespace {

void ParseOnce(VroSubFile& entry) {
  if (!(entry.mask & SUBFILE_IMG_LOADED)) entry.EnsureImgLoaded();
}

}  // namespace

uint32_t VroSubFile::HeaderSize() {
  ParseOnce(*this);
  switch (version) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
      return kImgHeaderSize;
    default:
      return 0;
  }
}

uint32_t VroSubFile::PaletteSectionSize() {
  ParseOnce(*this);
  const uint64_t colours = palettes.empty() ? 0 : palettes.front().size();
  uint64_t size = 0;
  switch (version) {
    case 4:
      size = palettes.empty() ? 4 : 4 + 4 * colours;
      break;
    case 5:
      size = 12 + 4 * colours + uint64_t{kImgTextureHeaderSize} * textures.size();
      break;
    case 6:
      size = 4;
      for (const auto& palette : palettes) size += 4 + 4 * uint64_t{palette.size()};
      break;
    default:
      break;
  }
  // The section was read from the entry, so its size fits in 32 bits.
  return static_cast<uint32_t>(size);
}

uint32_t VroSubFile::NodeRecordSize(const VroImgNode& node) {
  ParseOnce(*this);
  if (node.IsLink()) return kImgLinkRecordSize;
  if (version == 5 && node.dataSize == 0) return kImgTextureNodeRecordSize;
  return kImgNodeRecordSize;
}

uint32_t VroSubFile::NodeInlineDataSize(const VroImgNode& node) {
  ParseOnce(*this);
  return version == 1 && !node.IsLink() ? node.dataSize : 0;
}
