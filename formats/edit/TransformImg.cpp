// Conversion of a sprite entry between versions 4 and 6.
#include "common/stream/BoundedReader.h"
#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/ImgWriter.h"
#include "formats/options/ExtractOptions.h"
#include "formats/reason/FormatReasons.h"

bool Vro::TransformImg(KaIStream& out, std::u16string_view name, uint32_t version, const VRO_EXOPT* options) {
  if (!out.Open()) return Fail(Reason(reasons::kConversionOutputNotOpened));
  if (!SourceReady()) return false;
  // Only versions 4 and 6 are accepted, as both target and source. Every refusal happens before
  // out is written.
  if (version != 4 && version != 6) return Fail(Reason(reasons::kConvertToVersion));
  VroSubFile* entry = FindSubFile(name);
  if (!entry) return Fail(Reason(reasons::kNoSuchEntry, name));
  if (entry->IsPasswordTagged()) return Fail(Reason(reasons::kEntryPasswordProtected, entry->fullPath));
  if (!entry->EnsureImgLoaded()) return Fail(Reason(reasons::kEntryNotSprite, entry->fullPath));
  if (entry->version != 4 && entry->version != 6)
    return Fail(Reason(reasons::kConvertFromVersion, entry->fullPath, entry->version));
  if (!EntryInSource(*entry)) return false;
  // The sum is taken in 64 bits, so offset plus size cannot wrap.
  const uint64_t end = uint64_t{entry->offset} + entry->size;
  if (entry->nodeTableOffset < entry->offset || entry->nodeTableOffset > end)
    return Fail(Reason(reasons::kSpriteDamaged, entry->fullPath));

  const auto frames = static_cast<uint32_t>(entry->nodes.size());
  // The frame table and the data behind it are copied as they are, so the
  // table keeps its length.
  const uint32_t indexSize = frames == 0 ? 0 : entry->frameDataOffset - entry->nodeTableOffset;
  std::vector<std::vector<uint32_t>> palettes;
  if (version == 6) {
    palettes = entry->palettes;
  } else if (!entry->palettes.empty()) {
    // Without options, or with an index past the palettes, the first palette is used. A source
    // with no palettes gives none here.
    const bool chosen = options && options->paletteIndex < entry->palettes.size();
    palettes.push_back(entry->palettes[chosen ? options->paletteIndex : 0]);
  }
  KaMemStream built;
  // Everything from the node table to the entry's end is copied unchanged, so the frame records
  // and their data keep their relative offsets.
  if (!WriteImgHeader(version, built, frames, indexSize) || !WriteImgPalettes(version, palettes, frames, built) ||
      !source_->Seek(entry->nodeTableOffset, kSeekBegin) ||
      !source_->ReadTo(built, static_cast<uint32_t>(end - entry->nodeTableOffset)))
    return Fail(Reason(reasons::kSpriteCannotBeConverted, entry->fullPath));
  // The container is built whole in memory first, so out receives bytes only when the conversion
  // has succeeded.
  if (!out.Write(built.Data(), built.GetSize())) return Fail(Reason(reasons::kConvertedCannotBeWritten));
  return true;
}
