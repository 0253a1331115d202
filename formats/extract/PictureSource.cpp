/*
 * Finds an entry that can be drawn as a sprite, and selects, one run at a time, the palettes it is
 * drawn with.
 */
#include "formats/extract/PictureSource.h"

#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/reason/FormatReasons.h"

VroSubFile* FindPictureSource(Vro& archive, std::u16string_view name, std::string& why) {
  // The checks run in order: a readable source, the entry, its sprite data, then its password tag.
  // The first failure sets why and returns null.
  if (!archive.source() || !archive.source()->Open()) {
    why = Reason(reasons::kNoReadableSource);
    return nullptr;
  }
  VroSubFile* entry = archive.FindSubFile(name);
  if (!entry) {
    why = Reason(reasons::kPictureNoSuchEntry, name);
    return nullptr;
  }
  if (!entry->EnsureImgLoaded()) {
    why = Reason(reasons::kEntryIsNoSprite);
    return nullptr;
  }
  if (entry->IsPasswordTagged()) {
    why = Reason(reasons::kThisEntryPasswordProtected);
    return nullptr;
  }
  return entry;
}

PaletteRuns::PaletteRuns(const VroSubFile& entry, const VRO_EXOPT& options)
    : everyPalette_(WritesEveryPalette(entry, options)), count_(everyPalette_ ? entry.palettes.size() : 1) {}

// Returns the palette index plus one, so Select(2) sets paletteIndex to 2 and returns 3. It
// returns 0, leaving options untouched, when no palette is chosen.
uint32_t PaletteRuns::Select(size_t i, VRO_EXOPT& options) const {
  if (!everyPalette_) return 0;
  options.flags |= EXOPT_PALETTEINDEX;
  options.paletteIndex = static_cast<uint32_t>(i);
  return static_cast<uint32_t>(i + 1);
}
