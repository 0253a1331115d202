#include "formats/sprite/VroImgNode.h"

#include <algorithm>

#include "formats/sprite/VroImg.h"

namespace {
// A chain can be no longer than the node list; this caps the walk for huge lists.
constexpr size_t kMaxLinkSteps = 10000;
}  // namespace

VroImgRecords TakeImgRecords(VroImg& img) {
  VroImgRecords records{std::move(img.nodeStorage), std::move(img.nodes), std::move(img.palettes),
                        std::move(img.textures)};
  // A moved-from block keeps its count: it must not make records any more.
  img.nodeStorage.Reset(0);
  img.nodes.clear();
  img.palettes.clear();
  img.textures.clear();
  img.nodeTableOffset = img.frameDataOffset = 0;
  return records;
}

void VroImgNode::Reset() {
  std::u16string keepId = std::move(id);
  VroImg* keepOwner = owner;
  *this = VroImgNode{};
  id = std::move(keepId);
  owner = keepOwner;
}

bool ResolveLinkFrame(VroImgNode*& node) {
  if (!node) return false;
  if (!node->IsLink()) return true;
  if (!node->owner) return false;
  const auto& nodes = node->owner->nodes;
  const size_t steps = std::min(kMaxLinkSteps, nodes.size());
  const VroImgNode* at = node;
  for (size_t i = 0; i < steps; ++i) {
    if (at->type >= nodes.size()) return false;
    VroImgNode* next = nodes[at->type].get();
    if (!next->IsLink()) {
      node = next;
      return true;
    }
    at = next;
  }
  return false;
}
