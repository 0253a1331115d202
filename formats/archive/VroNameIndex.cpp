#include "formats/archive/VroNameIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "common/text/NoCaseCompare.h"

namespace {

constexpr size_t kMinSlots = 8;

// A hash under which names equal without case are equal: every unit is taken
// with bit 0x20 set, which makes each capital A-Z its small letter (and joins
// a few other pairs, such as '@' and '`', which the comparison tells apart).
// Four units make a word; two chains take alternate words, so that their
// multiplications overlap; the last step spreads every bit.
uint32_t NameHash(std::u16string_view name) {
  constexpr uint64_t kFold = 0x0020002000200020;
  constexpr uint64_t kMulA = 0x9E3779B97F4A7C15;
  constexpr uint64_t kMulB = 0xC2B2AE3D27D4EB4F;
  constexpr size_t kUnits = sizeof(uint64_t) / sizeof(char16_t);
  const size_t n = name.size();
  const auto word = [&](size_t at) {
    uint64_t w;
    std::memcpy(&w, name.data() + at, sizeof w);
    return w | kFold;
  };
  uint64_t a = n;
  uint64_t b = 0;
  size_t i = 0;
  for (; i + 2 * kUnits <= n; i += 2 * kUnits) {
    a = (a ^ word(i)) * kMulA;
    b = (b ^ word(i + kUnits)) * kMulB;
  }
  if (n >= kUnits) {
    // The last units, as two words that may overlap each other and the
    // words before.
    a = (a ^ word(std::min(i, n - kUnits))) * kMulA;
    b = (b ^ word(n - kUnits)) * kMulB;
  } else {
    uint64_t w = kFold;
    for (size_t j = 0; j < n; ++j) w |= uint64_t{name[j]} << (16 * j);
    a = (a ^ w) * kMulA;
  }
  uint64_t h = a ^ std::rotl(b, 32);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCD;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCaseW(a, b) == 0;
}

}  // namespace

void VroNameIndex::Clear() {
  slots_ = {};
  count_ = 0;
}

void VroNameIndex::Reserve(size_t count) {
  if (Fits(count)) return;
  const size_t slots = std::bit_ceil(std::max(kMinSlots, count + count / 3 + 1));
  std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(slots));
  for (const Slot& s : old) {
    if (!s.entry) continue;
    size_t i = s.hash & Mask();
    while (slots_[i].entry) i = (i + 1) & Mask();
    slots_[i] = s;
  }
}

size_t VroNameIndex::Probe(std::u16string_view name, uint32_t hash) const {
  size_t i = hash & Mask();
  while (slots_[i].entry && !(slots_[i].hash == hash && SameName(slots_[i].entry->fullPath, name)))
    i = (i + 1) & Mask();
  return i;
}

bool VroNameIndex::Insert(VroSubFile* entry) {
  if (!Fits(count_ + 1)) Reserve(count_ + 1);
  const uint32_t hash = NameHash(entry->fullPath);
  Slot& slot = slots_[Probe(entry->fullPath, hash)];
  if (slot.entry) return false;
  slot = {entry, hash};
  ++count_;
  return true;
}

void VroNameIndex::Erase(const VroSubFile* entry) {
  if (slots_.empty()) return;
  size_t hole = Probe(entry->fullPath, NameHash(entry->fullPath));
  if (slots_[hole].entry != entry) return;
  // Moves back every later entry of the run whose search would now stop at
  // the hole: one whose home slot does not lie after the hole.
  for (size_t j = (hole + 1) & Mask(); slots_[j].entry; j = (j + 1) & Mask()) {
    const size_t home = slots_[j].hash & Mask();
    if (((j - home) & Mask()) >= ((j - hole) & Mask())) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = {};
  --count_;
}

VroSubFile* VroNameIndex::Find(std::u16string_view name) const {
  if (slots_.empty()) return nullptr;
  return slots_[Probe(name, NameHash(name))].entry;
}
