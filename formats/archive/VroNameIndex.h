#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "formats/archive/VroSubFile.h"

// The name index of an archive: entries ordered by fullPath without regard to
// ASCII case (NoCaseLessW), one entry per name. It does not own the entries
// and holds one pointer per name, so a large index costs 8 bytes an entry.
// An entry's fullPath must not change while it is indexed.
class VroNameIndex {
 public:
  using const_iterator = std::vector<VroSubFile*>::const_iterator;

  // Indexes the entries; of entries whose names are equal without case, the
  // first in the given order is indexed and the others are not.
  void Assign(const std::vector<std::unique_ptr<VroSubFile>>& entries);
  // Adds an entry; false, with nothing changed, when its name is indexed already.
  bool Insert(VroSubFile* entry);
  // Removes the entry when it is the one indexed under its name.
  void Erase(const VroSubFile* entry);
  void Clear() { entries_.clear(); }

  // The entry under name, compared without case; null when there is none.
  VroSubFile* Find(std::u16string_view name) const;

  size_t size() const { return entries_.size(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  const_iterator LowerBound(std::u16string_view name) const;

  std::vector<VroSubFile*> entries_;
};
