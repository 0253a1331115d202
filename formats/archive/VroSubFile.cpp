#include "formats/archive/VroSubFile.h"

#include "formats/archive/Vro.h"

bool VroSubFile::EnsureImgLoaded() {
  if (mask & SUBFILE_IMG_LOADED) return version != 0;
  mask |= SUBFILE_IMG_LOADED;
  return owner && owner->ParseImgEntry(*this) && version != 0;
}

void VroSubFile::ClearImg() {
  if (owner) {
    owner->RetireImg(*this);
    return;
  }
  textures.clear();
  nodes.clear();
  nodeStorage.Reset(0);
  palettes.clear();
  nodeTableOffset = 0;
  frameDataOffset = 0;
}
