#include "formats/gif/OctreeQuantizer.h"

#include <array>
#include <cstring>
#include <queue>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// Marks a composited colour as a fully transparent pixel of a transparent frame.
constexpr uint32_t kTransparentPixel = 0x01000000u;

struct Node {
  std::array<uint32_t, 8> children;
  uint64_t red = 0, green = 0, blue = 0;
  uint64_t count = 0;
  uint64_t lastVisit = 0;
  uint32_t paletteIndex = 0;
  uint8_t level = 0;
  bool leaf = false;
};

// A snapshot of an interior node's place in the reducible order. The order
// only ever moves a node backwards (its count grows), so a stale snapshot is
// simply refreshed when it comes to the top.
struct Reducible {
  uint8_t level;
  uint64_t count;
  uint64_t lastVisit;
  uint32_t node;
  bool operator>(const Reducible& o) const {
    if (level != o.level) return level > o.level;
    if (count != o.count) return count > o.count;
    return lastVisit > o.lastVisit;
  }
};

class Octree {
 public:
  explicit Octree(uint32_t maxLeaves) : maxLeaves_(maxLeaves) { root_ = NewNode(7); }

  // Inserts rgb `times` times in a row. After the first insertion the
  // colour's path ends at a leaf, so the others create no node and fold
  // none: they only count, which is done at once.
  void Insert(uint32_t rgb, uint64_t times = 1) {
    ++visit_;
    uint32_t id = root_;
    Touch(id, 1);
    while (!nodes_[id].leaf) {
      const uint8_t level = nodes_[id].level;
      const uint32_t slot = ChildSlot(rgb, level);
      uint32_t child = nodes_[id].children[slot];
      const bool created = child == kNone;
      if (created) {
        child = NewNode(static_cast<uint8_t>(level - 1));
        nodes_[id].children[slot] = child;
      }
      Touch(child, 1);
      if (created && !nodes_[child].leaf) reducible_.push(Snapshot(child));
      id = child;
    }
    AddColour(nodes_[id], rgb, 1);
    while (leafCount_ > maxLeaves_ && !reducible_.empty()) Reduce(PopReducible());
    if (times == 1) return;
    visit_ += times - 1;
    for (id = root_;; id = nodes_[id].children[ChildSlot(rgb, nodes_[id].level)]) {
      Touch(id, times - 1);
      if (nodes_[id].leaf) break;
    }
    AddColour(nodes_[id], rgb, times - 1);
  }

  // Numbers the leaves depth-first and appends their colours to palette.
  uint32_t BuildPalette(std::vector<uint8_t>& palette) {
    uint32_t next = 0;
    Number(root_, palette, next);
    return next;
  }

  // The palette index of the leaf that rgb's path reaches, or kNone.
  uint32_t Find(uint32_t rgb) const {
    uint32_t id = root_;
    while (!nodes_[id].leaf) {
      id = nodes_[id].children[ChildSlot(rgb, nodes_[id].level)];
      if (id == kNone) return kNone;
    }
    return nodes_[id].paletteIndex;
  }

 private:
  static uint32_t ChildSlot(uint32_t rgb, uint8_t level) {
    const uint32_t r = (rgb >> (16 + level)) & 1, g = (rgb >> (8 + level)) & 1, b = (rgb >> level) & 1;
    return r * 4 + g * 2 + b;
  }

  uint32_t NewNode(uint8_t level) {
    Node node;
    node.children.fill(kNone);
    node.level = level;
    node.leaf = level == 0;
    if (node.leaf) ++leafCount_;
    if (!free_.empty()) {
      const uint32_t id = free_.back();
      free_.pop_back();
      nodes_[id] = node;
      return id;
    }
    nodes_.push_back(node);
    return static_cast<uint32_t>(nodes_.size() - 1);
  }

  void Touch(uint32_t id, uint64_t times) {
    nodes_[id].count += times;
    nodes_[id].lastVisit = visit_;
  }

  static void AddColour(Node& leaf, uint32_t rgb, uint64_t times) {
    leaf.red += ((rgb >> 16) & 0xFF) * times;
    leaf.green += ((rgb >> 8) & 0xFF) * times;
    leaf.blue += (rgb & 0xFF) * times;
  }

  Reducible Snapshot(uint32_t id) const {
    return {nodes_[id].level, nodes_[id].count, nodes_[id].lastVisit, id};
  }

  uint32_t PopReducible() {
    for (;;) {
      const Reducible top = reducible_.top();
      reducible_.pop();
      const Node& node = nodes_[top.node];
      if (node.count == top.count && node.lastVisit == top.lastVisit) return top.node;
      reducible_.push(Snapshot(top.node));
    }
  }

  // Folds the node's children (all leaves: every lower interior node has been
  // folded before it) into the node, which becomes a leaf.
  void Reduce(uint32_t id) {
    uint32_t folded = 0;
    for (uint32_t& child : nodes_[id].children) {
      if (child == kNone) continue;
      Node& node = nodes_[id];
      node.red += nodes_[child].red;
      node.green += nodes_[child].green;
      node.blue += nodes_[child].blue;
      free_.push_back(child);
      child = kNone;
      ++folded;
    }
    nodes_[id].leaf = true;
    leafCount_ = leafCount_ - folded + 1;
  }

  void Number(uint32_t id, std::vector<uint8_t>& palette, uint32_t& next) {
    Node& node = nodes_[id];
    if (node.leaf) {
      node.paletteIndex = next++;
      palette.push_back(static_cast<uint8_t>(node.red / node.count));
      palette.push_back(static_cast<uint8_t>(node.green / node.count));
      palette.push_back(static_cast<uint8_t>(node.blue / node.count));
      return;
    }
    for (uint32_t child : node.children) {
      if (child != kNone) Number(child, palette, next);
    }
  }

  std::vector<Node> nodes_;
  std::vector<uint32_t> free_;
  std::priority_queue<Reducible, std::vector<Reducible>, std::greater<>> reducible_;
  uint32_t root_ = kNone;
  uint32_t maxLeaves_;
  uint32_t leafCount_ = 0;
  uint64_t visit_ = 0;
};

// The pixel's colour (0x00RRGGBB) composited over the background.
uint32_t Composite(const uint8_t* bgra, uint32_t background) {
  const uint8_t alpha = bgra[3];
  if (alpha == 0) return background & 0xFFFFFF;
  if (alpha == 255) return uint32_t{bgra[2]} << 16 | uint32_t{bgra[1]} << 8 | bgra[0];
  const float a = static_cast<float>(alpha) / 255.0f;
  auto mix = [&](uint8_t c, uint32_t shift) {
    const float bg = static_cast<float>((background >> shift) & 0xFF);
    return static_cast<uint32_t>(static_cast<float>(c) * a + bg * (1.0f - a)) << shift;
  };
  return mix(bgra[2], 16) | mix(bgra[1], 8) | mix(bgra[0], 0);
}

uint32_t PaletteSizeFor(uint32_t entries) {
  uint32_t size = 2;
  while (size < entries) size *= 2;
  return size;
}

void SetEntry(std::vector<uint8_t>& palette, uint32_t index, uint32_t rgb) {
  palette[index * 3] = static_cast<uint8_t>(rgb >> 16);
  palette[index * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
  palette[index * 3 + 2] = static_cast<uint8_t>(rgb);
}

// Walks the screen of a placed picture in row order, a run at a time:
// run(pixels, count) for count pixels of the picture, run(nullptr, count)
// for count pixels around it.
template <typename Run>
void ForEachRun(const PlacedPixels& p, Run run) {
  const uint64_t right = uint64_t{p.screenWidth} - p.left - p.width;
  uint64_t around = uint64_t{p.top} * p.screenWidth;  // pixels around the picture not walked yet
  for (uint32_t y = 0; y < p.height; ++y) {
    around += p.left;
    if (around != 0) run(nullptr, around);
    run(p.pixels + size_t{y} * p.width * 4, uint64_t{p.width});
    around = right;
  }
  around += (uint64_t{p.screenHeight} - p.top - p.height) * p.screenWidth;
  if (around != 0) run(nullptr, around);
}

uint32_t RawPixel(const uint8_t* bgra) {
  return uint32_t{bgra[0]} | uint32_t{bgra[1]} << 8 | uint32_t{bgra[2]} << 16 | uint32_t{bgra[3]} << 24;
}

// Whether a pixel of the screen is fully transparent.
bool HasClearPixel(const PlacedPixels& p) {
  if (uint64_t{p.width} * p.height < uint64_t{p.screenWidth} * p.screenHeight) return true;
  const size_t bytes = size_t{p.width} * p.height * 4;
  for (size_t i = 3; i < bytes; i += 4) {
    if (p.pixels[i] == 0) return true;
  }
  return false;
}

}  // namespace

QuantizedFrame OctreeQuantizer::Quantize(const uint8_t* pixels, uint32_t width, uint32_t height,
                                         uint32_t background) {
  return Quantize(PlacedPixels{pixels, width, height, 0, 0, width, height}, background);
}

QuantizedFrame OctreeQuantizer::Quantize(const PlacedPixels& placed, uint32_t background) {
  const bool transparentBackground = (background >> 24) == 0;
  const uint32_t bgRgb = background & 0xFFFFFF;
  const bool hasTransparentPixels = transparentBackground && HasClearPixel(placed);
  // The colour a pixel is quantised as; kTransparentPixel for one that is
  // transparent in the file.
  const auto colourOf = [&](uint32_t raw) {
    if (transparentBackground && (raw >> 24) == 0) return kTransparentPixel;
    uint8_t bgra[4];
    std::memcpy(bgra, &raw, 4);
    return Composite(bgra, bgRgb);
  };
  const uint32_t around = transparentBackground ? kTransparentPixel : bgRgb;

  // Runs of one raw pixel value go into the tree at once.
  Octree tree(hasTransparentPixels ? 255 : 256);
  const auto insert = [&](uint32_t colour, uint64_t count) {
    if (colour != kTransparentPixel) tree.Insert(colour, count);
  };
  ForEachRun(placed, [&](const uint8_t* pixels, uint64_t count) {
    if (!pixels) return insert(around, count);
    for (uint64_t i = 0; i < count;) {
      const uint32_t raw = RawPixel(pixels + i * 4);
      uint64_t n = 1;
      while (i + n < count && RawPixel(pixels + (i + n) * 4) == raw) ++n;
      insert(colourOf(raw), n);
      i += n;
    }
  });

  QuantizedFrame out;
  const uint32_t leaves = tree.BuildPalette(out.palette);
  out.transparent = transparentBackground && leaves < 256;
  out.paletteCount = PaletteSizeFor(out.transparent ? leaves + 1 : leaves);
  out.palette.resize(size_t{out.paletteCount} * 3, 0);

  if (out.transparent) {
    out.transparentIndex = static_cast<uint8_t>(leaves);
    SetEntry(out.palette, leaves, bgRgb);
  } else if (const uint32_t bgIndex = tree.Find(bgRgb); bgIndex != kNone) {
    out.transparentIndex = static_cast<uint8_t>(bgIndex);
  } else if (leaves < out.paletteCount) {
    out.transparentIndex = static_cast<uint8_t>(out.paletteCount - 1);
    SetEntry(out.palette, out.paletteCount - 1, bgRgb);
  } else {
    const bool pictureFirst = placed.left == 0 && placed.top == 0;
    const uint32_t firstRgb = pictureFirst ? RawPixel(placed.pixels) & 0xFFFFFF : bgRgb;
    const uint32_t firstIndex = tree.Find(firstRgb);
    out.transparentIndex = static_cast<uint8_t>(firstIndex == kNone ? 0 : firstIndex);
  }

  const auto indexOf = [&](uint32_t colour) {
    return static_cast<uint8_t>(colour == kTransparentPixel ? out.transparentIndex : tree.Find(colour));
  };
  out.indices.resize(size_t{placed.screenWidth} * placed.screenHeight);
  uint8_t* next = out.indices.data();
  const uint8_t aroundIndex = indexOf(around);
  uint32_t lastRaw = 0;
  uint8_t lastIndex = indexOf(colourOf(lastRaw));
  ForEachRun(placed, [&](const uint8_t* pixels, uint64_t count) {
    if (!pixels) {
      std::memset(next, aroundIndex, count);
      next += count;
      return;
    }
    for (uint64_t i = 0; i < count; ++i) {
      const uint32_t raw = RawPixel(pixels + i * 4);
      if (raw != lastRaw) {
        lastRaw = raw;
        lastIndex = indexOf(colourOf(raw));
      }
      *next++ = lastIndex;
    }
  });
  return out;
}
