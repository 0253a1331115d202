#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/archive/VroSubFile.h"

// The name index of an archive: entries by fullPath, compared without regard
// to ASCII case (A-Z matches a-z; every other unit only itself), one entry per
// name. It does not own the entries. An entry's fullPath must not change
// while it is indexed.
//
// A hash table: building it costs a hash of each name, a lookup a hash and
// usually one comparison; it keeps 16 bytes for each of at most 8/3 slots per
// entry. It has no order; entries in index order are the archive's list.
class VroNameIndex {
 public:
  // Makes room for count entries, so that inserting up to that many
  // allocates nothing.
  void Reserve(size_t count);
  // Adds an entry; false, with nothing changed, when its name is indexed
  // already. So of entries inserted in index order, the first of each name
  // is indexed.
  bool Insert(VroSubFile* entry);
  // Removes the entry when it is the one indexed under its name.
  void Erase(const VroSubFile* entry);
  // Empties the index and frees its table.
  void Clear();

  // The entry under name, compared without case; null when there is none.
  VroSubFile* Find(std::u16string_view name) const;

  size_t size() const { return count_; }

 private:
  struct Slot {
    VroSubFile* entry = nullptr;  // null: free
    uint32_t hash = 0;
  };

  size_t Mask() const { return slots_.size() - 1; }
  // Whether count entries fill at most 3/4 of the slots.
  bool Fits(size_t count) const { return count + count / 3 + 1 <= slots_.size(); }
  // The slot holding the entry indexed under name with this hash, else the
  // free slot where the search ended; the table must have a free slot.
  size_t Probe(std::u16string_view name, uint32_t hash) const;

  std::vector<Slot> slots_;  // a power of two long, or empty
  size_t count_ = 0;
};
