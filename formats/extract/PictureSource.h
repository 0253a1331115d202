#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/options/ExtractOptions.h"

class Vro;
struct VroSubFile;

// The sprite entry that pictures are extracted from, found by name or
// position: the archive's source opens, the entry's sprite container loads
// and the entry carries no password tag. Null, with the reason in why,
// otherwise.
VroSubFile* FindPictureSource(Vro& archive, std::u16string_view name, std::string& why);

// The pictures written for one frame: one per palette of the entry when
// ALLPALETTES asks for it (WritesEveryPalette), else one.
class PaletteRuns {
 public:
  PaletteRuns(const VroSubFile& entry, const VRO_EXOPT& options);
  size_t Count() const { return count_; }
  // Makes options render picture i (with one per palette: palette i) and
  // returns the palette number its file name carries (0: none).
  uint32_t Select(size_t i, VRO_EXOPT& options) const;

 private:
  bool everyPalette_;
  size_t count_;
};
