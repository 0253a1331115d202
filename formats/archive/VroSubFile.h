#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/memory/RecordBlock.h"
#include "formats/archive/EntryName.h"
#include "formats/sprite/VroImg.h"

class Vro;

// Bits of VroSubFile::mask.
inline constexpr uint32_t SUBFILE_SHARED_DATA = 0x1;  // bytes shared with another entry
inline constexpr uint32_t SUBFILE_PASSWORD = 0x2;     // carries a password tag
inline constexpr uint32_t SUBFILE_IMG_LOADED = 0x4;   // sprite container read, or refused for what it holds

struct VroSubFile;
// The entries of an archive's index are made in one block (RecordBlock.h).
using VroSubFilePtr = RecordPtr<VroSubFile>;

// One entry of an archive, created and deleted by its Vro. Its bytes are
// [offset, offset + size) of the archive's source; as a sprite container
// (VroImg) it is parsed when first needed, and its version is the one the
// archive's probe found until then.
struct VroSubFile : VroImg {
  std::u16string fullPath;  // decoded, sanitised name; the key of the name index
  uint32_t mask = 0;
  uint32_t password = 0;  // password tag, 0 = none
  uint32_t indexOffset = 0;  // position of the 264-byte index record; 0 for a lone sprite file
  Vro* owner = nullptr;

  // fullPath after its last '\', else after its last '/'; for a lone sprite
  // file (no index record) the whole fullPath, which was cut from its path
  // already. Derived rather than stored, so it always follows fullPath and
  // costs no memory.
  std::u16string_view name() const { return indexOffset == 0 ? fullPath : EntryBaseName(fullPath); }

  bool IsPasswordTagged() const { return (mask & SUBFILE_PASSWORD) != 0; }

  // Parses the sprite container when that has not been done (SUBFILE_IMG_LOADED
  // clear). True when it is parsed and is a sprite container (version != 0).
  // A parse that could not read the archive's source leaves the flag clear,
  // so the next use tries again; one that judged the bytes (read them, or
  // refused them) is not repeated for this record.
  bool EnsureImgLoaded();

  // Layout of the container as the editors copy it (ImgLayout.h); each parses
  // first (EnsureImgLoaded) when that has not been done. 0 where the entry is
  // not a sprite container.
  uint32_t HeaderSize();
  uint32_t PaletteSectionSize();
  uint32_t NodeRecordSize(const VroImgNode& node);
  uint32_t NodeInlineDataSize(const VroImgNode& node);

  // Drops the parsed container (nodes, palettes, textures, offsets) and
  // clears SUBFILE_IMG_LOADED. The records stay valid until the archive's
  // entries go (Vro.h).
  void ClearImg();
};
