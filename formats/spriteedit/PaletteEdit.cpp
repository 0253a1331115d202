// Palettes of a sprite container replaced, exchanged, inserted and removed.
#include <algorithm>

#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/LittleEndian.h"
#include "formats/archive/Vro.h"
#include "formats/archive/VroFormat.h"
#include "formats/reason/FormatReasons.h"
#include "formats/spriteedit/ImgPatch.h"
#include "formats/spriteedit/ImgRebuild.h"
#include "formats/spriteedit/IndexSet.h"

namespace {

// Version 6: the palette records follow the header and the palette count.
constexpr uint32_t kFirstPaletteRecord = kImgHeaderSize + 4;

// A palette as stored: its colour count, then each colour 0xAARRGGBB as the
// bytes R, G, B, A.
void AppendPaletteRecord(std::vector<uint8_t>& out, const std::vector<uint32_t>& colours) {
  AppendLe32(out, static_cast<uint32_t>(colours.size()));
  // Example: 0x80FF2010 is stored as FF 20 10 80, after its little-endian count.
  for (uint32_t c : colours) {
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 24));
  }
}

// The palette section of a version-6 container holding these palettes.
std::vector<uint8_t> Version6Section(const std::vector<const std::vector<uint32_t>*>& palettes) {
  // Holds pointers, so the same colours can stand at several places, as CreatePalette inserts them
  // count times, and nothing is copied until the bytes are written.
  std::vector<uint8_t> out;
  AppendLe32(out, static_cast<uint32_t>(palettes.size()));
  for (const auto* palette : palettes) AppendPaletteRecord(out, *palette);
  return out;
}

// The whole palette section of entry around its new palette records: in
// version 5 the texture count, the total size (written by the builder) and
// the texture headers as parsed; in versions 4 and 6 the records alone.
std::vector<uint8_t> SectionAround(const VroSubFile& entry, const uint8_t* records, size_t size) {
  std::vector<uint8_t> out;
  if (entry.version == 5) {
    AppendLe32(out, static_cast<uint32_t>(entry.textures.size()));
    // A placeholder for the total size, which the builder fills in.
    AppendLe32(out, 0);
  }
  out.insert(out.end(), records, records + size);
  if (entry.version != 5) return out;
  for (const auto& t : entry.textures) {
    // The seven words of each texture header, in the order they were parsed.
    for (uint32_t w : {t->reserved0, t->format, t->reserved2, t->storedSize, t->readSize, t->width, t->height})
      AppendLe32(out, w);
  }
  return out;
}

// Whether bytes hold exactly the palette records of a container of that
// version: one palette (versions 4 and 5), or a count and that many palettes
// (version 6), within the limits the reader keeps.
bool PaletteRecordsFit(uint32_t version, const uint8_t* bytes, size_t size) {
  size_t at = 0;
  const auto word = [&](uint32_t& value) {
    // at never passes size, so size - at cannot wrap; a read past the end fails instead.
    if (size - at < 4) return false;
    value = LoadLe32(bytes + at);
    at += 4;
    return true;
  };
  const auto palette = [&] {
    uint32_t colours = 0;
    // The colour count is bounded before it is multiplied, and the product is taken in size_t.
    if (!word(colours) || colours > kImgMaxColours || size - at < size_t{colours} * 4) return false;
    at += size_t{colours} * 4;
    return true;
  };
  // Versions 4 and 5 hold one palette with no count word before it.
  uint32_t count = 1;
  if (version == 6 && (!word(count) || count > kImgMaxPalettes)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!palette()) return false;
  }
  // Trailing bytes fail: a version-4 section with a count of 2 and 8 colour bytes fits at 12
  // bytes, but not at 13.
  return at == size;
}

std::string TooManyColours(size_t count) { return Reason(reasons::kPaletteTooManyColours, count); }

}  // namespace

bool Vro::ReplacePaletteSection(KaIStream& out, VroSubFile* entry, KaIStream& section) {
  if (!entry) return Fail(Reason(reasons::kNoEntryGiven));
  if (!out.Open() || !section.Open()) return Fail(Reason(reasons::kStreamsCannotBeOpened));
  if (entry->IsPasswordTagged()) return Fail(Reason(reasons::kThisEntryPasswordProtected));
  // EnsureImgLoaded comes first so the version checked is the parsed one; only versions 4 to 6
  // have a palette section.
  if (!entry->EnsureImgLoaded() || (entry->version != 4 && entry->version != 5 && entry->version != 6))
    return Fail(Reason(reasons::kOnlyVersionsWithPalettes));
  KaMemStream records;
  // The whole new section is read into memory; a copy shorter than the stream's size means it
  // could not be read in full.
  records.CopyFrom(section);
  if (records.GetSize() != section.GetSize()) return Fail(Reason(reasons::kNewPaletteSectionUnreadable));
  // Checked against the entry's version before anything is built.
  if (!PaletteRecordsFit(entry->version, records.Data(), records.GetSize()))
    return Fail(Reason(reasons::kNewPaletteSectionWrongVersion, entry->version));
  ImgRebuildPlan plan = KeepAllFrames(*entry);
  plan.paletteSection = SectionAround(*entry, records.Data(), records.GetSize());
  std::vector<uint8_t> bytes;
  // Returns false with no reason of its own.
  if (!ReadEntryBytes(*entry, bytes)) return false;
  KaMemStream built;
  std::string why;
  // Built in memory first, so out is written only with a complete container.
  if (!BuildImgContainer(*entry, bytes, plan, built, why))
    return Fail(Reason(reasons::kThisSpriteCannotBeRebuilt, NestedReason{why}));
  if (!out.Write(built.Data(), built.GetSize())) return Fail(Reason(reasons::kThisSpriteCannotBeWritten));
  return true;
}

bool Vro::ModifyPalette(std::u16string_view name, uint32_t index, const std::vector<uint32_t>& colours) {
  VroSubFile* entry = EditableImg(name);
  if (!entry) return false;
  // The index must name a parsed palette.
  if (index >= entry->palettes.size()) return Fail(Reason(reasons::kNoSuchPaletteIn, Ordinal{index}));
  if (colours.size() > kImgMaxColours) return Fail(TooManyColours(colours.size()));
  std::vector<uint8_t> records;
  // Version 6 rewrites its whole list with the one palette replaced by colours; versions 4 and 5
  // hold a single record, which colours replaces.
  if (entry->version == 6) {
    std::vector<const std::vector<uint32_t>*> palettes;
    for (uint32_t i = 0; i < entry->palettes.size(); ++i) palettes.push_back(i == index ? &colours : &entry->palettes[i]);
    records = Version6Section(palettes);
  } else {
    AppendPaletteRecord(records, colours);
  }
  ImgRebuildPlan plan = KeepAllFrames(*entry);
  plan.paletteSection = SectionAround(*entry, records.data(), records.size());
  return RebuildImg(*entry, plan, {});
}

bool Vro::SwapPalette(std::u16string_view name, uint32_t a, uint32_t b) {
  VroSubFile* entry = EditableImg(name);
  if (!entry) return false;
  if (entry->version != 6) return Fail(Reason(reasons::kOnlyVersion6HasPaletteList));
  // Equal indexes succeed at once, with nothing written.
  if (a == b) return true;
  const auto count = static_cast<uint32_t>(entry->palettes.size());
  // The larger index is the one named: whenever either index is out of range, the larger one is
  // too.
  if (a >= count || b >= count) return Fail(Reason(reasons::kNoSuchPaletteIn, Ordinal{std::max(a, b)}));
  // The records keep their total length, so nothing after them moves.
  std::vector<uint8_t> before, after;
  for (uint32_t i = 0; i < count; ++i) {
    AppendPaletteRecord(before, entry->palettes[i]);
    // after holds the same records with a and b exchanged, so both lists have the same total
    // length.
    AppendPaletteRecord(after, entry->palettes[i == a ? b : i == b ? a : i]);
  }
  bool inPlace = false;
  // Patches the records that start right after the header and the palette count, with before as
  // the bytes expected there and after as their replacement.
  if (!PatchImg(*entry, {{entry->offset + kFirstPaletteRecord, std::move(before), std::move(after)}}, inPlace))
    return false;
  // The parsed list is swapped only when the edit was done in place.
  if (inPlace) std::swap(entry->palettes[a], entry->palettes[b]);
  return true;
}

bool Vro::CreatePalette(std::u16string_view name, uint32_t count, int32_t position,
                        const std::vector<uint32_t>& colours) {
  VroSubFile* entry = EditableImg(name);
  if (!entry) return false;
  if (entry->version != 6) return Fail(Reason(reasons::kOnlyVersion6HasPaletteList));
  if (count == 0) return Fail(Reason(reasons::kAddAtLeastOnePalette));
  if (colours.size() > kImgMaxColours) return Fail(TooManyColours(colours.size()));
  const auto n = static_cast<int64_t>(entry->palettes.size());
  // n + count is taken in 64 bits, so a huge count cannot wrap past the limit.
  if (n + count > kImgMaxPalettes) return Fail(Reason(reasons::kPaletteLimit, kImgMaxPalettes));
  // Negative positions count from the end: with 3 palettes, -1 gives 3 (append), -2 gives 2, -9
  // clamps to 0, and 7 clamps to 3.
  const auto at = static_cast<size_t>(std::clamp<int64_t>(position < 0 ? n + position + 1 : position, 0, n));
  std::vector<const std::vector<uint32_t>*> palettes;
  for (const auto& palette : entry->palettes) palettes.push_back(&palette);
  // count pointers to the same colours, so each new palette is written from them.
  palettes.insert(palettes.begin() + static_cast<ptrdiff_t>(at), count, &colours);
  ImgRebuildPlan plan = KeepAllFrames(*entry);
  plan.paletteSection = Version6Section(palettes);
  return RebuildImg(*entry, plan, {});
}

bool Vro::RemovePalette(std::u16string_view name, const std::vector<uint32_t>& indexes) {
  VroSubFile* entry = EditableImg(name);
  if (!entry) return false;
  if (entry->version != 6) return Fail(Reason(reasons::kOnlyVersion6HasPaletteList));
  const auto count = static_cast<uint32_t>(entry->palettes.size());
  IndexSet removed;
  std::string why;
  // An empty list skips Assign, which would refuse it, so nothing is removed and the list is
  // rebuilt as it was; an index listed twice is removed once.
  if (!indexes.empty() && !removed.Assign(indexes, count, IndexSet::Of::kPalettes, why)) return Fail(why);
  std::vector<const std::vector<uint32_t>*> palettes;
  for (uint32_t i = 0; i < count; ++i) {
    // The kept palettes keep their order.
    if (!removed.Has(i)) palettes.push_back(&entry->palettes[i]);
  }
  ImgRebuildPlan plan = KeepAllFrames(*entry);
  plan.paletteSection = Version6Section(palettes);
  return RebuildImg(*entry, plan, {});
}
