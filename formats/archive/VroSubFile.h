#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/archive/EntryName.h"
#include "formats/archive/RecordBlock.h"
#include "formats/sprite/VroImgNode.h"
#include "formats/sprite/VroImgTex.h"

class Vro;

// Bits of VroSubFile::mask.
inline constexpr uint32_t SUBFILE_SHARED_DATA = 0x1;  // bytes shared with another entry
inline constexpr uint32_t SUBFILE_PASSWORD = 0x2;     // carries a password tag
inline constexpr uint32_t SUBFILE_IMG_LOADED = 0x4;   // sprite container parsed (whatever the result)

struct VroSubFile;
// The entries of an archive's index are made in one block (RecordBlock.h).
using VroSubFilePtr = RecordPtr<VroSubFile>;

// One entry of an archive, created and deleted by its Vro. Offsets are
// absolute positions in the archive's source.
struct VroSubFile {
  std::u16string fullPath;  // decoded, sanitised name; the key of the name index
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t version = 0;  // sprite container version; 0 = not a sprite container
  uint32_t mask = 0;
  uint32_t password = 0;  // password tag, 0 = none
  // (Before owner, so that the record has no padding: thousands are made at once.)
  uint32_t indexOffset = 0;  // position of the 264-byte index record; 0 for a lone sprite file
  Vro* owner = nullptr;

  // The sprite container, filled by Vro::ParseImgEntry.
  uint32_t nodeTableOffset = 0;
  uint32_t frameDataOffset = 0;  // data area (versions 2-6); the node table for version 1
  // Storage of the nodes read from the container, freed after them.
  RecordBlock<VroImgNode> nodeStorage;
  std::vector<RecordPtr<VroImgNode>> nodes;
  std::vector<std::vector<uint32_t>> palettes;  // colours 0xAARRGGBB; versions 4, 5: at most one
  std::vector<std::shared_ptr<VroImgTex>> textures;

  // fullPath after its last '\', else after its last '/'; for a lone sprite
  // file (no index record) the whole fullPath, which was cut from its path
  // already. Derived rather than stored, so it always follows fullPath and
  // costs no memory.
  std::u16string_view name() const { return indexOffset == 0 ? fullPath : EntryBaseName(fullPath); }

  bool IsPasswordTagged() const { return (mask & SUBFILE_PASSWORD) != 0; }

  // Parses the sprite container on first use (once per record, whatever the
  // result). True when it parsed and is a sprite container (version != 0).
  bool EnsureImgLoaded();

  // Layout of the container as the editors copy it; each parses first when
  // that has not been done. 0 where the entry is not a sprite container.
  uint32_t HeaderSize();
  uint32_t PaletteSectionSize();
  uint32_t NodeRecordSize(const VroImgNode& node);
  uint32_t NodeInlineDataSize(const VroImgNode& node);

  // Drops the parsed container (nodes, palettes, textures, offsets). The
  // records stay valid until the archive's entries go (Vro.h).
  void ClearImg();
};
