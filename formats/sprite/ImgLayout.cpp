/*
 * Gives the byte size of each piece of a parsed sprite container by its version, so that a caller
 * can walk the header, the palette section, each record with its inline data, and the data area in
 * order.
 */
#include "formats/sprite/ImgLayout.h"

uint32_t ImgHeaderSize(const VroImg& img) {
  switch (img.version) {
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

uint32_t ImgPaletteSectionSize(const VroImg& img) {
  // Versions 4 and 5 carry at most one palette, so the first palette's colour count stands for the
  // section.
  const uint64_t colours = img.palettes.empty() ? 0 : img.palettes.front().size();
  uint64_t size = 0;
  switch (img.version) {
    case 4:
      size = img.palettes.empty() ? 4 : 4 + 4 * colours;
      break;
    case 5:
      size = 12 + 4 * colours + uint64_t{kImgTextureHeaderSize} * img.textures.size();
      break;
    case 6:
      size = 4;
      // Each palette adds its own count word, so 16 and 256 colours give 4 + 68 + 1028 = 1100.
      for (const auto& palette : img.palettes) size += 4 + 4 * uint64_t{palette.size()};
      break;
    default:
      break;
  }
  // The section was read from the container, so its size fits in 32 bits.
  return static_cast<uint32_t>(size);
}

uint32_t ImgNodeRecordSize(const VroImg& img, const VroImgNode& node) {
  if (node.IsLink()) return kImgLinkRecordSize;
  // The seven extra texture words make 36 + 28 = 64.
  if (img.version == 5 && node.dataSize == 0) return kImgTextureNodeRecordSize;
  return kImgNodeRecordSize;
}

uint32_t ImgNodeInlineDataSize(const VroImg& img, const VroImgNode& node) {
  return img.version == 1 && !node.IsLink() ? node.dataSize : 0;
}
