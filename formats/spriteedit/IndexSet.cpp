/*
 * Checks a list of indexes against a count, refusing an empty list or any index at or past the
 * count, worded for frames or palettes. On success, {3, 1, 3} with count 4 gives order 1, 3.
 */
#include "formats/spriteedit/IndexSet.h"

#include "formats/reason/FormatReasons.h"

bool IndexSet::Assign(const std::vector<uint32_t>& indexes, uint32_t count, Of what, std::string& error) {
  if (indexes.empty()) {
    error = what == Of::kFrames ? Reason(reasons::kNoFramesGiven) : Reason(reasons::kNoPalettesGiven);
    return false;
  }
  listed_.assign(count, false);
  order_.clear();
  for (uint32_t f : indexes) {
    if (f >= count) {
      error = what == Of::kFrames ? Reason(reasons::kNoSuchFrameIn, Ordinal{f})
                                  : Reason(reasons::kNoSuchPaletteIn, Ordinal{f});
      return false;
    }
    listed_[f] = true;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (listed_[i]) order_.push_back(i);
  }
  return true;
}
