#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/memory/RecordBlock.h"
#include "formats/sprite/VroImgNode.h"
#include "formats/sprite/VroImgTex.h"

// A sprite container as it lies in a source stream: where its bytes are and
// what parsing them found (ParseImg). An archive's entry (VroSubFile) is one,
// parsed when first needed. Positions are absolute positions in the source.
struct VroImg {
  uint32_t offset = 0;  // the container's bytes are [offset, offset + size)
  uint32_t size = 0;
  uint32_t version = 0;  // 1, 2, 4, 5 or 6; 0 = not a sprite container
  uint32_t nodeTableOffset = 0;  // the first node record; 0 before parsing
  uint32_t frameDataOffset = 0;  // the data area (versions 2-6); the node table for version 1
  // Storage of the nodes read from the container, freed after them.
  RecordBlock<VroImgNode> nodeStorage;
  std::vector<RecordPtr<VroImgNode>> nodes;     // in container order
  std::vector<std::vector<uint32_t>> palettes;  // colours 0xAARRGGBB; versions 4, 5: at most one
  std::vector<std::shared_ptr<VroImgTex>> textures;  // version 5
};

// The records of a parsed container, taken off it.
struct VroImgRecords {
  RecordBlock<VroImgNode> nodeStorage;
  std::vector<RecordPtr<VroImgNode>> nodes;
  std::vector<std::vector<uint32_t>> palettes;
  std::vector<std::shared_ptr<VroImgTex>> textures;

  bool empty() const { return nodes.empty() && palettes.empty() && textures.empty(); }
};

// Moves img's nodes, palettes and textures out, as they are (the nodes keep
// their owner); img is left without records and with node table and data
// offsets 0.
VroImgRecords TakeImgRecords(VroImg& img);
