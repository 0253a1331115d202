#include "formats/sprite/ImgParser.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "common/stream/BoundedReader.h"
#include "formats/reason/FormatReasons.h"

namespace {

constexpr uint32_t kColourSize = 4;
constexpr uint32_t kNodeWords = 7;     // width .. frame height
constexpr uint32_t kTextureWords = 7;  // v5u10 .. texRotated
// Only what parsing needs is read, each part in one read where it can be:
// the first read covers the header and a palette of 256 colours; texture
// headers, version-6 palettes and the node table are read as a whole (in
// pieces of at most kSectionReadAhead), except that version 1, whose frame
// data lies between its records, is read kInlineReadAhead at a time.
constexpr uint32_t kHeadReadAhead = kImgHeaderSize + 12 + kImgMaxColours * kColourSize;
constexpr uint32_t kInlineReadAhead = 64 * 1024;
constexpr uint64_t kSectionReadAhead = 1024 * 1024;
constexpr uint32_t kNodeBlockLimit = 64 * 1024;

// Positions are kept in 32 bits; one past what 32 bits hold stays at the
// largest value, which no range of an entry can start at.
uint32_t ClampPosition(uint64_t position) {
  return static_cast<uint32_t>(std::min<uint64_t>(position, std::numeric_limits<uint32_t>::max()));
}

// The decimal text of 0, 1, 2, ..., counted up digit by digit rather than
// divided out for each number: every frame record gets its position as its
// id, and containers hold frames by the hundred.
class PositionText {
 public:
  std::u16string_view Text() const { return {digits_ + first_, kDigits - first_}; }
  void Next() {
    for (size_t i = kDigits; i-- > 0;) {
      if (digits_[i] != u'9') {
        ++digits_[i];
        first_ = std::min(first_, i);
        return;
      }
      digits_[i] = u'0';
    }
  }

 private:
  static constexpr size_t kDigits = 10;  // enough for any 32-bit position
  char16_t digits_[kDigits] = {u'0', u'0', u'0', u'0', u'0', u'0', u'0', u'0', u'0', u'0'};
  size_t first_ = kDigits - 1;
};

// Colours are stored R, G, B, A and kept as 0xAARRGGBB.
bool ReadPalette(BoundedReader& in, uint32_t count, std::vector<uint32_t>& palette) {
  if (count > in.Remaining() / kColourSize) return false;
  std::vector<uint8_t> bytes(size_t{count} * kColourSize);
  if (!in.Read(bytes.data(), bytes.size())) return false;
  palette.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* c = bytes.data() + size_t{i} * kColourSize;
    palette[i] = uint32_t{c[3]} << 24 | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
  }
  return true;
}

// A stored frame's size follows from its pixels, whatever the record says.
uint32_t StoredDataSize(const VroImgNode& node) {
  const uint64_t pixels = uint64_t{node.width} * node.height;
  switch (node.format) {
    case kImgA1R5G5B5:
    case kImgA4R4G4B4:
      return ClampPosition(pixels * 2);
    case kImgA8R8G8B8:
      return ClampPosition(pixels * 4);
    default:
      return node.dataSize;
  }
}

}  // namespace

ImgParseResult ParseImg(KaIStream& source, VroImg& img, std::string& why) {
  const uint32_t versionBefore = img.version;
  // What this parse made was never handed out: it goes at once.
  const auto refuse = [&](std::string reason) {
    img.textures.clear();
    img.nodes.clear();
    img.version = 0;
    why = std::move(reason);
    return ImgParseResult::kRefused;
  };
  const auto unreadable = [&] {
    TakeImgRecords(img);
    img.version = versionBefore;
    why = Reason(reasons::kSpriteCannotBeRead);
    return ImgParseResult::kUnreadable;
  };
  if (!source.Open()) return unreadable();
  if (img.size == 0) {
    img.version = 0;
    return ImgParseResult::kParsed;
  }
  BoundedReader in(source, img.offset, uint64_t{img.offset} + img.size, kHeadReadAhead);
  const auto cutShort = [&] { return in.SourceFailed() ? unreadable() : refuse(Reason(reasons::kSpriteCutShort)); };
  const auto readAhead = [&](uint64_t bytes) {
    in.SetReadAhead(static_cast<uint32_t>(std::min(bytes, kSectionReadAhead)));
  };

  uint8_t magic[18];
  if (!in.Read(magic, sizeof magic)) return cutShort();
  uint32_t indexSize = 0;
  switch (MatchImgMagic(magic, sizeof magic)) {
    case ImgHeaderForm::kFormB:
      in.SeekTo(uint64_t{img.offset} + kImgVersionOffset);
      break;
    case ImgHeaderForm::kFormA:
      in.SeekTo(uint64_t{img.offset} + kImgMagicFormA.size());
      if (!in.ReadU32(indexSize)) return cutShort();
      in.Skip(4);
      break;
    case ImgHeaderForm::kNone:
      return refuse(Reason(reasons::kSpriteNoMagic));
  }
  uint32_t nodeCount = 0;
  if (!in.ReadU32(img.version) || !in.ReadU32(nodeCount)) return cutShort();

  switch (img.version) {
    case 1:
    case 2:
      break;
    case 4: {
      uint32_t colours = 0;
      if (!in.ReadU32(colours)) return cutShort();
      if (colours > kImgMaxColours) return refuse(Reason(reasons::kSpriteTooManyColours));
      if (colours != 0 && !ReadPalette(in, colours, img.palettes.emplace_back())) return cutShort();
      break;
    }
    case 5: {
      uint32_t head[3];  // texture count, total size (not needed), colour count
      if (!in.ReadU32s(head, 3)) return cutShort();
      if (head[2] > kImgMaxColours) return refuse(Reason(reasons::kSpriteTooManyColours));
      if (head[2] != 0 && !ReadPalette(in, head[2], img.palettes.emplace_back())) return cutShort();
      if (head[0] > in.Remaining() / kImgTextureHeaderSize) return refuse(Reason(reasons::kSpriteTooManyTextures));
      readAhead(uint64_t{head[0]} * kImgTextureHeaderSize);
      img.textures.reserve(head[0]);
      for (uint32_t i = 0; i < head[0]; ++i) {
        uint32_t w[7];
        if (!in.ReadU32s(w, 7)) return cutShort();
        auto tex = std::make_shared<VroImgTex>();
        tex->reserved0 = w[0];
        tex->format = w[1];
        tex->reserved2 = w[2];
        tex->storedSize = w[3];
        tex->readSize = w[4];
        tex->width = w[5];
        tex->height = w[6];
        img.textures.push_back(std::move(tex));
      }
      break;
    }
    case 6: {
      uint32_t paletteCount = 0;
      if (!in.ReadU32(paletteCount)) return cutShort();
      if (paletteCount > kImgMaxPalettes) return refuse(Reason(reasons::kSpriteTooManyPalettes));
      readAhead(uint64_t{paletteCount} * (4 + kImgMaxColours * kColourSize));
      for (uint32_t i = 0; i < paletteCount; ++i) {
        uint32_t colours = 0;
        if (!in.ReadU32(colours)) return cutShort();
        if (colours > kImgMaxColours) return refuse(Reason(reasons::kSpritePaletteTooLarge));
        if (!ReadPalette(in, colours, img.palettes.emplace_back())) return cutShort();
      }
      break;
    }
    default:
      return refuse(Reason(reasons::kSpriteUnknownVersion, img.version));
  }

  const uint64_t tableStart = in.Position();
  img.nodeTableOffset = img.frameDataOffset = ClampPosition(tableStart);
  if (nodeCount == 0) return ImgParseResult::kParsed;
  if (nodeCount > in.Remaining() / kImgLinkRecordSize) return refuse(Reason(reasons::kSpriteTooManyFrames));

  const uint64_t largestRecord = img.version == 5 ? kImgTextureNodeRecordSize : kImgNodeRecordSize;
  readAhead(img.version == 1 ? kInlineReadAhead : nodeCount * largestRecord);
  img.nodes.reserve(nodeCount);
  // A count that the container's size cannot rule out may still be far more
  // than it holds: only so many are made in the block, any more on their own.
  img.nodeStorage.Reset(std::min(nodeCount, kNodeBlockLimit));
  PositionText id;
  for (uint32_t i = 0; i < nodeCount; ++i, id.Next()) {
    auto& node = *img.nodes.emplace_back(img.nodeStorage.Make(i));
    node.id.append(id.Text());  // a node's id is its position
    node.owner = &img;
    node.nodeOffset = ClampPosition(in.Position());
    uint32_t head[2];
    if (!in.ReadU32s(head, 2)) return cutShort();
    node.format = head[0];
    node.type = head[1];
    if (node.IsLink()) {
      if (node.type >= nodeCount) return refuse(Reason(reasons::kSpriteBadLink, Ordinal{i}));
      continue;
    }
    uint32_t w[kNodeWords];
    if (!in.ReadU32s(w, kNodeWords)) return cutShort();
    node.width = w[0] & 0xFFFF;
    node.height = w[1] & 0xFFFF;
    node.dataSize = w[2];
    node.coordX = static_cast<int32_t>(w[3]);
    node.coordY = static_cast<int32_t>(w[4]);
    node.frameWidth = w[5];
    node.frameHeight = w[6];
    if (img.version == 5 && node.dataSize == 0) {
      uint32_t t[kTextureWords];
      if (!in.ReadU32s(t, kTextureWords)) return cutShort();
      node.v5u10 = t[0];
      node.texIndex = t[1];
      node.texU = t[2];
      node.texV = t[3];
      node.texUW = t[4];
      node.texVH = t[5];
      node.texRotated = t[6];
    }
    if (node.type == kImgStored && node.dataSize != 0) node.dataSize = StoredDataSize(node);
    if (img.version == 1) {
      node.dataOffset = ClampPosition(in.Position());
      in.Skip(node.dataSize);
    }
  }
  if (img.version == 1) return ImgParseResult::kParsed;

  uint64_t position = tableStart + indexSize;
  img.frameDataOffset = ClampPosition(position);
  for (auto& tex : img.textures) {
    tex->dataOffset = ClampPosition(position);
    position += tex->storedSize;
  }
  for (auto& node : img.nodes) {
    if (node->IsLink() || node->dataSize == 0) continue;
    node->dataOffset = ClampPosition(position);
    position += node->dataSize;
  }
  return ImgParseResult::kParsed;
}
