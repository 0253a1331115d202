/*
 * Answers the page's single-fact queries about an archive entry, or about one frame of its sprite
 * container. A key's position in a constant table is cast to a matching enum and switched on. An
 * unknown key yields the table size, which no case handles, so the answer is undefined. Sizes and
 * offsets go through Signed, while palettes and versions stay unsigned. NODESCOUNT and the palette
 * keys parse the container, and FILEFMT asks the archive.
 */
#include "host/api/EntryInfo.h"

#include <array>
#include <vector>

#include "common/text/NoCaseCompare.h"
#include "formats/archive/Vro.h"
#include "host/api/BrowseText.h"

namespace {

// How a key of the tables below is matched.
enum class KeyMatch { kExact, kAnyCase };

struct Key {
  std::u16string_view text;
  KeyMatch match;
};

// The position of key in keys (the first that matches); keys.size() when
// none does.
template <size_t N>
size_t FindKey(const std::array<Key, N>& keys, std::u16string_view key) {
  // A linear scan, so a key listed twice resolves to its first position. kAnyCase entries compare
  // through CompareNoCaseW; the rest must match code unit for code unit.
  for (size_t i = 0; i < N; ++i) {
    const bool same = keys[i].match == KeyMatch::kAnyCase ? CompareNoCaseW(keys[i].text, key) == 0 : keys[i].text == key;
    if (same) return i;
  }
  return N;
}

// Reinterprets the bits rather than clamping: 3000000000 comes back as 3000000000 - 4294967296 =
// -1294967296.
ScriptValue Signed(uint32_t value) { return ScriptValue::Int32(static_cast<int32_t>(value)); }

// The text of a content type of Vro::GetSubFileFormat.
std::u16string_view ContentTypeText(uint32_t type) {
  // Any type without a case gives empty text.
  switch (type) {
    case kContentImg: return u"img";
    case kContentRiff: return u"wav";
    case kContentOgg: return u"ogg";
    case kContentVro: return u"vro";
    case kContentPacked: return u"spk";
    default: return u"";
  }
}

// The palettes the container holds, each an array of its colours; none for
// an entry that is no sprite container or has no palette. Unless every
// palette is wanted, none either when the first palette is empty ("IMGPALETTE",
// which other UI packs read as it always was).
enum class Palettes { kUnlessTheFirstIsEmpty, kEvery };
ScriptValue PaletteValue(VroSubFile& entry, Palettes which) {
  if (!entry.EnsureImgLoaded() || entry.palettes.empty()) return {};
  // A container whose first palette has no colours answers undefined under IMGPALETTE, even when
  // later palettes hold some.
  if (which == Palettes::kUnlessTheFirstIsEmpty && entry.palettes.front().empty()) return {};
  std::vector<ScriptValue> palettes;
  palettes.reserve(entry.palettes.size());
  for (const std::vector<uint32_t>& palette : entry.palettes) {
    std::vector<ScriptValue> colours;
    colours.reserve(palette.size());
    // Colours stay unsigned, so an opaque 0xFF000000 stays positive instead of turning negative as
    // Signed would make it.
    for (const uint32_t colour : palette) colours.push_back(ScriptValue::UInt32(colour));
    palettes.push_back(ScriptValue::Array(std::move(colours)));
  }
  return ScriptValue::Array(std::move(palettes));
}

// Each enumerator must sit at the position of its text in kSubFileKeys, since FindKey's position
// is cast straight to this enum.
enum SubFileKey : size_t {
  kName, kFileExt, kFileFmt, kSize, kOffset, kVersion, kMask, kFullPath, kIndexOffset, kNodesCount, kPassword,
  kImgPalette, kImgPalettes,
};
constexpr std::array<Key, 13> kSubFileKeys{{
    {u"NAME", KeyMatch::kAnyCase}, {u"FILEEXT", KeyMatch::kAnyCase}, {u"FILEFMT", KeyMatch::kAnyCase},
    {u"SIZE", KeyMatch::kAnyCase}, {u"OFFSET", KeyMatch::kExact}, {u"VERSION", KeyMatch::kExact},
    {u"MASK", KeyMatch::kExact}, {u"FULLPATH", KeyMatch::kExact}, {u"INDEXOFFSET", KeyMatch::kExact},
    {u"NODESCOUNT", KeyMatch::kExact}, {u"PASSWORD", KeyMatch::kExact}, {u"IMGPALETTE", KeyMatch::kExact},
    {u"IMGPALETTES", KeyMatch::kExact},
}};

// The same rule as SubFileKey applies: the order must follow kNodeKeys.
enum NodeKey : size_t {
  kId, kColorFmt, kFormat, kType, kWidth, kHeight, kFrameWidth, kFrameHeight, kCoordX, kCoordY, kDataSize,
  kDataOffset, kNodeOffset, kLinkId,
};
constexpr std::array<Key, 14> kNodeKeys{{
    {u"ID", KeyMatch::kAnyCase}, {u"COLORFMT", KeyMatch::kExact}, {u"FORMAT", KeyMatch::kExact},
    {u"TYPE", KeyMatch::kExact}, {u"WIDTH", KeyMatch::kExact}, {u"HEIGHT", KeyMatch::kExact},
    {u"FRAMEWIDTH", KeyMatch::kExact}, {u"FRAMEHEIGHT", KeyMatch::kExact}, {u"COORDX", KeyMatch::kExact},
    {u"COORDY", KeyMatch::kExact}, {u"DATASIZE", KeyMatch::kAnyCase}, {u"DATAOFFSET", KeyMatch::kExact},
    {u"NODEOFFSET", KeyMatch::kExact}, {u"LINKID", KeyMatch::kExact},
}};

}  // namespace

ScriptValue GetSubFileInfo(Vro& archive, VroSubFile& entry, std::u16string_view name, std::u16string_view key) {
  switch (static_cast<SubFileKey>(FindKey(kSubFileKeys, key))) {
    case kName: return ScriptValue::String(std::u16string(entry.name()));
    case kFileExt: return ScriptValue::String(EntryExtension(entry.name()));
    case kFileFmt:
      // The format comes from the archive, looked up by name, not from entry itself.
      return ScriptValue::String(std::u16string(ContentTypeText(archive.GetSubFileFormat(name))));
    case kSize: return Signed(entry.size);
    case kOffset: return Signed(entry.offset);
    case kVersion:
      // Zero becomes empty text; any other version is answered unsigned.
      return entry.version == 0 ? ScriptValue::String(u"") : ScriptValue::UInt32(entry.version);
    case kMask: return Signed(entry.mask);
    case kFullPath: return ScriptValue::String(entry.fullPath);
    case kIndexOffset: return Signed(entry.indexOffset);
    case kNodesCount:
      // Undefined when the entry does not parse as a sprite container, rather than a count of 0.
      if (!entry.EnsureImgLoaded()) return {};
      return Signed(static_cast<uint32_t>(entry.nodes.size()));
    case kPassword: return Signed(entry.password);
    case kImgPalette: return PaletteValue(entry, Palettes::kUnlessTheFirstIsEmpty);
    case kImgPalettes: return PaletteValue(entry, Palettes::kEvery);
  }
  // Reached when FindKey found nothing, since its answer N matches no case.
  return {};
}

ScriptValue GetImgNodeInfo(const VroSubFile& entry, uint32_t index, std::u16string_view key) {
  // Precondition: index < entry.nodes.size(), because the lookup indexes directly.
  const VroImgNode& node = *entry.nodes[index];
  switch (static_cast<NodeKey>(FindKey(kNodeKeys, key))) {
    case kId: return ScriptValue::String(node.id);
    case kColorFmt: {
      const ImgFormatText format = GetImgFormatText(node.format, entry.version);
      // A format that GetImgFormatText does not know for this container version answers undefined
      // rather than empty text.
      if (!format.known) return {};
      return ScriptValue::String(std::u16string(format.name));
    }
    case kFormat: return Signed(node.format);
    case kType: return Signed(node.type);
    case kWidth: return Signed(node.width);
    case kHeight: return Signed(node.height);
    case kFrameWidth: return Signed(node.frameWidth);
    case kFrameHeight: return Signed(node.frameHeight);
    case kCoordX: return ScriptValue::Int32(node.coordX);
    case kCoordY: return ScriptValue::Int32(node.coordY);
    case kDataSize: return Signed(node.dataSize);
    case kDataOffset: return Signed(node.dataOffset);
    case kNodeOffset: return Signed(node.nodeOffset);
    case kLinkId:
      // Only a link whose type word is a valid frame index answers that index. With 3 frames, a
      // link of type 5 gives -1, as does every frame that is not a link.
      return ScriptValue::Int32(node.IsLink() && node.type < entry.nodes.size() ? static_cast<int32_t>(node.type) : -1);
  }
  return {};
}
