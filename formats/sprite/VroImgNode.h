#pragma once

#include <cstdint>
#include <string>

#include "formats/sprite/ImgFormat.h"

struct VroImg;

// One frame record of a sprite container. Positions are absolute positions in
// the container's source stream.
struct VroImgNode {
  std::u16string id;  // the node's position as decimal text
  uint32_t nodeOffset = 0;
  uint32_t format = 0;
  uint32_t type = 0;  // link target for format 17, else the compression type
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t dataSize = 0;
  int32_t coordX = 0;
  int32_t coordY = 0;
  uint32_t frameWidth = 0;
  uint32_t frameHeight = 0;
  uint32_t dataOffset = 0;  // 0 when the node has no data of its own
  // Version 5: the frame is the rectangle texU, texV to texUW, texVH (right
  // and bottom exclusive) of texture texIndex, turned when texRotated != 0.
  uint32_t v5u10 = 0;
  uint32_t texIndex = 0;
  uint32_t texU = 0;
  uint32_t texV = 0;
  uint32_t texUW = 0;
  uint32_t texVH = 0;
  uint32_t texRotated = 0;
  VroImg* owner = nullptr;  // the container (for an archive's entry: its VroSubFile)

  bool IsLink() const { return format == kImgLink; }
  // Sets every field but id and owner to 0.
  void Reset();
};

// Follows links from node to the node that holds a picture. False, with node
// unchanged, for a null node, a link outside the node list and a cycle
// (detected after at most min(10000, node count) steps); a node that is not
// a link is its own answer.
bool ResolveLinkFrame(VroImgNode*& node);
