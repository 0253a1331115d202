/*
 * Builds the page's list texts with one ListTemplateExpander per call, run over each entry or
 * frame. A lambda writes the text of a placeholder from its position in the placeholder table.
 * Entries come from the archive's name list and are found again by name. Frames are walked in
 * container order, each picking the frame line or the link line of the template. Numbers are
 * written unsigned, except the signed coordinates.
 */
#include "host/api/EntryLists.h"

#include <array>
#include <vector>

#include "common/text/NumberText.h"
#include "common/text/TextSplit.h"
#include "formats/archive/Vro.h"
#include "host/api/BrowseText.h"
#include "host/api/ListTemplate.h"

namespace {

constexpr auto kPlain = ListPlaceholder::kPlain;
constexpr auto kFiltered = ListPlaceholder::kFiltered;

// Enumerator order must match kSubFilePlaceholders, because the expander's index i is cast to this
// enum.
enum SubFilePlaceholder : size_t {
  kSubIndex, kSubFullPath, kSubName, kSubFileExt, kSubSize, kSubOffset, kSubVersion, kSubMask, kSubIndexOffset,
  kSubParam, kSubNodesCount,
};
constexpr std::array<ListPlaceholder, 11> kSubFilePlaceholders{{
    {u"INDEX", kPlain}, {u"FULLPATH", kFiltered}, {u"NAME", kFiltered}, {u"FILEEXT", kFiltered},
    {u"SIZE", kPlain}, {u"OFFSET", kPlain}, {u"VERSION", kPlain}, {u"MASK", kPlain},
    {u"INDEXOFFSET", kPlain}, {u"PARAM", kFiltered}, {u"NODESCOUNT", kPlain},
}};

// Enumerator order must match kNodePlaceholders, for the same reason.
enum NodePlaceholder : size_t {
  kNodeIndex, kNodeId, kNodeColorBit, kNodeColorFmt, kNodeWidth, kNodeHeight, kNodeFrameWidth, kNodeFrameHeight,
  kNodeCoordX, kNodeCoordY, kNodeDataSize, kNodeDataOffset, kNodeLinkId, kNodeParam, kNodeTexIndex, kNodeTexU,
  kNodeTexV, kNodeTexUW, kNodeTexVH, kNodeV5U10, kNodeTexRotated,
};
constexpr std::array<ListPlaceholder, 21> kNodePlaceholders{{
    {u"INDEX", kPlain}, {u"ID", kPlain}, {u"COLORBIT", kPlain}, {u"COLORFMT", kPlain},
    {u"WIDTH", kPlain}, {u"HEIGHT", kPlain}, {u"FRAMEWIDTH", kPlain}, {u"FRAMEHEIGHT", kPlain},
    {u"COORDX", kPlain}, {u"COORDY", kPlain}, {u"DATASIZE", kPlain}, {u"DATAOFFSET", kPlain},
    {u"LINKID", kPlain}, {u"PARAM", kFiltered}, {u"TEXINDEX", kPlain}, {u"TEXU", kPlain},
    {u"TEXV", kPlain}, {u"TEXUW", kPlain}, {u"TEXVH", kPlain}, {u"V5U10", kPlain},
    {u"TEXROTATED", kPlain},
}};

}  // namespace

std::u16string FormatSubFilesList(const Vro& archive, std::u16string_view templateText, std::u16string_view param) {
  std::vector<std::u16string> names;
  archive.GetSubFileList(names);
  std::u16string out;
  // One expander serves every entry. The value lambda is rebuilt for each entry so that it
  // captures that entry and its position.
  ListTemplateExpander expander(kSubFilePlaceholders);
  for (size_t position = 0; position < names.size(); ++position) {
    VroSubFile* entry = archive.FindSubFile(names[position]);
    // A name that finds no entry is skipped, but position still counts it: if the name at 1 is
    // missing, the next output shows INDEX 2.
    if (!entry) continue;
    const auto value = [&](size_t i, std::u16string& text) {
      switch (static_cast<SubFilePlaceholder>(i)) {
        case kSubIndex: AssignUIntW(text, static_cast<uint32_t>(position)); return;
        case kSubFullPath: text = entry->fullPath; return;
        case kSubName: text = entry->name(); return;
        case kSubFileExt: text = EntryExtension(entry->name()); return;
        case kSubSize: AssignUIntW(text, entry->size); return;
        case kSubOffset: AssignUIntW(text, entry->offset); return;
        case kSubVersion: text = VersionText(entry->version); return;
        case kSubMask: AssignUIntW(text, entry->mask); return;
        case kSubIndexOffset: AssignUIntW(text, entry->indexOffset); return;
        case kSubParam: text = param; return;
        case kSubNodesCount:
          // The parse result is ignored; the count is whatever nodes holds afterwards.
          entry->EnsureImgLoaded();
          AssignUIntW(text, static_cast<uint32_t>(entry->nodes.size()));
          return;
      }
    };
    expander.Expand(templateText, value, out);
  }
  return out;
}

std::u16string FormatImgNodesList(const VroSubFile& entry, std::u16string_view templateText,
                                  std::u16string_view param) {
  std::vector<std::u16string> lines;
  SplitString(templateText, u'\n', lines);
  // Lines after the second are ignored. A one-line template gives links an empty template.
  const std::u16string frameLine = lines.empty() ? std::u16string() : lines[0];
  const std::u16string linkLine = lines.size() < 2 ? std::u16string() : lines[1];

  std::u16string out;
  ListTemplateExpander expander(kNodePlaceholders);
  for (size_t position = 0; position < entry.nodes.size(); ++position) {
    const VroImgNode& node = *entry.nodes[position];
    // Looked up once per frame, so COLORBIT and COLORFMT come from the same answer.
    const ImgFormatText format = GetImgFormatText(node.format, entry.version);
    const auto value = [&](size_t i, std::u16string& text) {
      switch (static_cast<NodePlaceholder>(i)) {
        case kNodeIndex: AssignUIntW(text, static_cast<uint32_t>(position)); return;
        case kNodeId: text = node.id; return;
        case kNodeColorBit: text = format.bits; return;
        case kNodeColorFmt: text = format.name; return;
        case kNodeWidth: AssignUIntW(text, node.width); return;
        case kNodeHeight: AssignUIntW(text, node.height); return;
        case kNodeFrameWidth: AssignUIntW(text, node.frameWidth); return;
        case kNodeFrameHeight: AssignUIntW(text, node.frameHeight); return;
        // Coordinates are the only signed values here, written through ValueToWString; a coordX of
        // -4 gives "-4".
        case kNodeCoordX: text = ValueToWString(node.coordX); return;
        case kNodeCoordY: text = ValueToWString(node.coordY); return;
        case kNodeDataSize: AssignUIntW(text, node.dataSize); return;
        case kNodeDataOffset: AssignUIntW(text, node.dataOffset); return;
        // The raw type word for every frame, with no range check, unlike GetImgNodeInfo's LINKID,
        // which answers -1.
        case kNodeLinkId: AssignUIntW(text, node.type); return;
        case kNodeParam: text = param; return;
        case kNodeTexIndex: AssignUIntW(text, node.texIndex); return;
        case kNodeTexU: AssignUIntW(text, node.texU); return;
        case kNodeTexV: AssignUIntW(text, node.texV); return;
        case kNodeTexUW: AssignUIntW(text, node.texUW); return;
        case kNodeTexVH: AssignUIntW(text, node.texVH); return;
        case kNodeV5U10: AssignUIntW(text, node.v5u10); return;
        case kNodeTexRotated: AssignUIntW(text, node.texRotated); return;
      }
    };
    // IsLink alone picks the line, so a link uses the second template line even when its target
    // lies outside the container.
    expander.Expand(node.IsLink() ? linkLine : frameLine, value, out);
  }
  return out;
}
