#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The frames or palettes an edit names, as a set over a container's frames or
// palettes: an index given twice counts once, and the order given does not
// matter.
class IndexSet {
 public:
  enum class Of { kFrames, kPalettes };
  // Takes the indexes of a container of `count` frames or palettes (`what`
  // they are). False, with the reason in error, for an empty list and an
  // index at or past count.
  bool Assign(const std::vector<uint32_t>& indexes, uint32_t count, Of what, std::string& error);

  bool Has(uint32_t index) const { return index < listed_.size() && listed_[index]; }
  // The number of distinct indexes.
  uint32_t size() const { return static_cast<uint32_t>(order_.size()); }
  // The distinct indexes in ascending order.
  const std::vector<uint32_t>& InOrder() const { return order_; }

 private:
  std::vector<bool> listed_;
  std::vector<uint32_t> order_;
};
