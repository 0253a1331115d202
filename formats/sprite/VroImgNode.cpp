#include "formats/sprite/VroImgNode.h"

#include <algorithm>

#include "formats/archive/VroSubFile.h"

namespace {
// A chain can be no longer than the node list; this caps the walk for huge lists.
constexpr size_t kMaxLinkSteps = 10000;
}  // namespace

void VroImgNode::Reset() {
  std::u16string keepId = std::move(id);
  VroSubFile* keepOwner = owner;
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
