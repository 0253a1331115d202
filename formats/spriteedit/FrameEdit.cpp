// Frames of a sprite container relinked, emptied, moved, inserted and removed.
#include <algorithm>
#include <limits>

#include "common/stream/KaMemStream.h"
#include "formats/archive/LittleEndian.h"
#include "formats/archive/Vro.h"
#include "formats/edit/ImgWriter.h"
#include "formats/reason/FormatReasons.h"
#include "formats/spriteedit/ImgPatch.h"
#include "formats/spriteedit/ImgRebuild.h"
#include "formats/spriteedit/IndexSet.h"

namespace {

// A container holds at most this many frames after an edit that adds some.
constexpr int64_t kMaxFrames = 65535;
// The key point and frame size follow the first five words of a record.
constexpr uint32_t kCoordsOffset = 20;

// Little-endian bytes of the given words, used for both the expected old bytes and the new bytes
// of a patch.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) AppendLe32(out, w);
  return out;
}

}  // namespace

bool Vro::RelinkTexture(std::u16string_view name, int32_t frame, int32_t target) {
  VroSubFile* entry = EditableImg(name);
  if (!entry) return false;
  const auto count = static_cast<int64_t>(entry->nodes.size());
  // This is checked before the range check, so frame equal to target is reported as a link to
  // itself even when both are out of range.
  if (frame == target) return Fail(Reason(reasons::kLinkToItself));
  if (frame < 0 || target < 0 || frame >= count || target >= count) return Fail(Reason(reasons::kNoSuchFrame));
  if (entry->nodes[target]->IsLink()) return Fail(Reason(reasons::kTargetIsLink));
  VroImgNode& node = *entry->nodes[frame];
  // A frame with data becomes a link by rebuilding the container from a plan in which every other
  // frame is kept.
  if (!node.IsLink()) {
    ImgRebuildPlan plan = KeepAllFrames(*entry);
    plan.nodes[frame] = ImgNodePlan::Link(static_cast<uint32_t>(target));
    return RebuildImg(*entry, plan, {});
  }
  bool inPlace = false;
  // An existing link changes only its target word. The patch at the record expects the words
  // {link, old target} there and writes {link, target}.
  if (!PatchImg(*entry, {{node.nodeOffset, Words({kImgLink, node.type}), Words({kImgLink, uint32_t(target)})}}, inPlace))
    return false;
  // The node is updated by hand below only when the patch was written in place.
  if (!inPlace) return true;
  // nodeOffset is saved first because Reset zeroes it; id and owner survive Reset.
  const uint32_t at = node.nodeOffset;
  node.Reset();
  node.format = kImgLink;
  node.type = static_cast<uint32_t>(target);
  node.nodeOffset = at;
  return true;
}

bool Vro::RelinkTextureBatch(std::u16string_view name, const std::vector<uint32_t>& frames, int32_t target,
                             VroCallback callback) {
  IndexSet listed;
  VroSubFile* entry = EditableFrames(name, frames, listed);
  if (!entry) return false;
  const auto count = static_cast<uint32_t>(entry->nodes.size());
  if (target < 0 || static_cast<uint32_t>(target) >= count) return Fail(Reason(reasons::kNoSuchTargetFrame));
  if (listed.Has(static_cast<uint32_t>(target))) return Fail(Reason(reasons::kLinkToItself));
  if (entry->nodes[target]->IsLink()) return Fail(Reason(reasons::kTargetIsLink));

  VroReporter reporter(callback, kVroOpRelinkTextureBatch);
  ImgRebuildPlan plan = KeepAllFrames(*entry);
  // The reports count the list as given, a frame listed twice included.
  const auto total = static_cast<uint32_t>(frames.size());
  uint32_t done = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!listed.Has(i)) continue;
    ++done;
    int32_t answer = kVroAnswerRetry;
    while (answer == kVroAnswerRetry) answer = reporter.Progress(std::u16string(name), int32_t(i), u"", done, total);
    // Stopping returns before RebuildImg, so this call leaves the entry unchanged.
    if (answer == kVroAnswerStop) return Fail(Reason(reasons::kRelinkStopped));
    if (answer == 1) continue;  // this frame stays as it is
    plan.nodes[i] = ImgNodePlan::Link(static_cast<uint32_t>(target));
  }
  return RebuildImg(*entry, plan, std::move(callback));
}

bool Vro::EmptyTexture(std::u16string_view name, const std::vector<uint32_t>& frames) {
  IndexSet listed;
  VroSubFile* entry = EditableFrames(name, frames, listed);
  if (!entry) return false;
  ImgRebuildPlan plan = KeepAllFrames(*entry);
  // Each listed frame becomes a blank in the plan; every other frame is kept as it is.
  for (uint32_t i : listed.InOrder()) plan.nodes[i] = ImgNodePlan::Blank();
  return RebuildImg(*entry, plan, {});
}

bool Vro::ModifyCoords(std::u16string_view name, const std::vector<uint32_t>& frames, int32_t x, int32_t y,
                       int32_t width, int32_t height, uint8_t flags) {
  if (!SourceReady()) return false;
  // The low five bits select x (0x1), y (0x2), width (0x4), height (0x8) and add mode (0x10). With
  // none of them set the call does nothing and succeeds.
  if ((flags & 0x1F) == 0) return true;
  if (frames.empty()) return Fail(Reason(reasons::kNoFramesGiven));
  IndexSet listed;
  VroSubFile* entry = EditableFrames(name, frames, listed);
  if (!entry) return false;

  const bool add = (flags & 0x10) != 0;
  const auto value = [&](uint32_t bit, uint32_t current, int32_t given) {
    if (!(flags & bit)) return current;
    // Sums wrap as unsigned words: in add mode, x = 5 on coordX = -3 stores 2.
    return add ? current + static_cast<uint32_t>(given) : static_cast<uint32_t>(given);
  };
  struct Change {
    VroImgNode* node;
    uint32_t words[4];
  };
  std::vector<Change> changes;
  std::vector<ImgPatch> patches;
  for (uint32_t i : listed.InOrder()) {
    VroImgNode& node = *entry->nodes[i];
    // Links have no coordinates of their own and are skipped.
    if (node.IsLink()) continue;
    const auto cx = static_cast<uint32_t>(node.coordX), cy = static_cast<uint32_t>(node.coordY);
    Change c{&node, {value(0x1, cx, x), value(0x2, cy, y), value(0x4, node.frameWidth, width),
                     value(0x8, node.frameHeight, height)}};
    // Each patch covers the four words that start 20 bytes into the record. It expects their
    // current values and writes the new ones.
    patches.push_back({node.nodeOffset + kCoordsOffset, Words({cx, cy, node.frameWidth, node.frameHeight}),
                       Words({c.words[0], c.words[1], c.words[2], c.words[3]})});
    changes.push_back(c);
  }
  bool inPlace = false;
  if (!PatchImg(*entry, patches, inPlace)) return false;
  if (!inPlace) return true;
  // As with relinking, the node records are updated here only for an in-place patch.
  for (const Change& c : changes) {
    c.node->coordX = static_cast<int32_t>(c.words[0]);
    c.node->coordY = static_cast<int32_t>(c.words[1]);
    c.node->frameWidth = c.words[2];
    c.node->frameHeight = c.words[3];
  }
  return true;
}

bool Vro::CreateTextureNode(std::u16string_view name, int32_t count, int32_t position) {
  if (!SourceReady()) return false;
  if (count <= 0) return Fail(Reason(reasons::kAddAtLeastOneFrame));
  VroSubFile* entry = EditableImg(name);
  if (!entry) return false;
  const auto n = static_cast<int64_t>(entry->nodes.size());
  if (n + count > kMaxFrames) return Fail(Reason(reasons::kFrameLimit, kMaxFrames));
  // A negative position counts from the end. With 5 frames, -1 gives 5 (append) and -2 gives 4,
  // and anything outside is clamped to 0 through 5.
  const auto at = static_cast<uint32_t>(std::clamp<int64_t>(position < 0 ? n + position + 1 : position, 0, n));

  ImgRebuildPlan plan;
  plan.nodes.reserve(static_cast<size_t>(n + count));
  // The loop runs to n inclusive so that an insertion at the end still happens.
  for (uint32_t i = 0; i <= n; ++i) {
    if (i == at) plan.nodes.insert(plan.nodes.end(), static_cast<size_t>(count), ImgNodePlan::Blank());
    if (i == n) break;
    const VroImgNode& node = *entry->nodes[i];
    // Links to frames at or after the insertion point move up by count. For example, with at = 2
    // and count = 3, a link to 4 becomes a link to 7.
    plan.nodes.push_back(node.IsLink() && node.type >= at ? ImgNodePlan::Link(node.type + count) : ImgNodePlan::Keep(i));
  }
  // A version-4 or version-6 container without palettes gets a palette section from
  // WriteEmptyImgPalettes in the plan.
  if ((entry->version == 4 || entry->version == 6) && entry->palettes.empty()) {
    KaMemStream section;
    if (!WriteEmptyImgPalettes(0, entry->version, 0, section)) return Fail(Reason(reasons::kOutOfMemory));
    plan.paletteSection.emplace(section.Data(), section.Data() + section.GetSize());
  }
  return RebuildImg(*entry, plan, {});
}

bool Vro::RemoveTextureNode(std::u16string_view name, const std::vector<uint32_t>& frames) {
  IndexSet listed;
  VroSubFile* entry = EditableFrames(name, frames, listed);
  if (!entry) return false;
  const auto count = static_cast<uint32_t>(entry->nodes.size());
  // The new position of each old frame: lowered by the removed ones before it.
  std::vector<uint32_t> moved(count);
  uint32_t removed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // For example, removing {1, 3} out of 5 frames gives moved = 0, 1, 1, 2, 2, so frame 4 becomes
    // frame 2.
    moved[i] = i - removed;
    if (listed.Has(i)) ++removed;
  }
  ImgRebuildPlan plan;
  plan.nodes.reserve(count - removed);
  for (uint32_t i = 0; i < count; ++i) {
    if (listed.Has(i)) continue;
    const VroImgNode& node = *entry->nodes[i];
    if (!node.IsLink()) {
      plan.nodes.push_back(ImgNodePlan::Keep(i));
      continue;
    }
    // A kept link whose target is being removed fails the whole edit, naming both frames, before
    // anything is rebuilt.
    if (listed.Has(node.type)) return Fail(Reason(reasons::kLinkWouldGo, Ordinal{i}, Ordinal{node.type}));
    plan.nodes.push_back(ImgNodePlan::Link(moved[node.type]));
  }
  return RebuildImg(*entry, plan, {});
}
