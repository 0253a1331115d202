/*
 * Parses an entry's sprite container on demand and reports layout sizes from it. Each size getter
 * first calls EnsureImgLoaded, then computes from whatever the record now holds.
 */
#include "formats/archive/VroSubFile.h"

#include "formats/archive/Vro.h"
#include "formats/sprite/ImgLayout.h"

bool VroSubFile::EnsureImgLoaded() {
  // Once the container has been read or refused, the answer comes from version alone, with no
  // further read: 0 means refused.
  if (mask & SUBFILE_IMG_LOADED) return version != 0;
  return owner && owner->ParseImgEntry(*this) && version != 0;
}

uint32_t VroSubFile::HeaderSize() {
  EnsureImgLoaded();
  return ImgHeaderSize(*this);
}

uint32_t VroSubFile::PaletteSectionSize() {
  EnsureImgLoaded();
  return ImgPaletteSectionSize(*this);
}

uint32_t VroSubFile::NodeRecordSize(const VroImgNode& node) {
  EnsureImgLoaded();
  return ImgNodeRecordSize(*this, node);
}

uint32_t VroSubFile::NodeInlineDataSize(const VroImgNode& node) {
  EnsureImgLoaded();
  return ImgNodeInlineDataSize(*this, node);
}

void VroSubFile::ClearImg() {
  mask &= ~SUBFILE_IMG_LOADED;
  if (owner) {
    owner->RetireImg(*this);
    return;
  }
  // With no owning archive to retire them to, the records are freed at once.
  TakeImgRecords(*this);  // no archive to keep them: they go now
}
