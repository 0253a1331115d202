#include "formats/spriteedit/IndexSet.h"

bool IndexSet::Assign(const std::vector<uint32_t>& indexes, uint32_t count, const char* what, std::string& error) {
  if (indexes.empty()) {
    error = std::string("no ") + what + "s given";
    return false;
  }
  listed_.assign(count, false);
  order_.clear();
  for (uint32_t f : indexes) {
    if (f >= count) {
      error = "the sprite container has no " + std::string(what) + " " + std::to_string(f);
      return false;
    }
    listed_[f] = true;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (listed_[i]) order_.push_back(i);
  }
  return true;
}
