#include "formats/archive/VroNameIndex.h"

#include <algorithm>

#include "common/text/NoCaseCompare.h"

namespace {

bool NameLess(const VroSubFile* a, const VroSubFile* b) { return NoCaseLessW{}(a->fullPath, b->fullPath); }

bool SameName(const VroSubFile* a, const VroSubFile* b) { return !NameLess(a, b) && !NameLess(b, a); }

}  // namespace

void VroNameIndex::Assign(const std::vector<std::unique_ptr<VroSubFile>>& entries) {
  entries_.clear();
  entries_.reserve(entries.size());
  for (const auto& e : entries) entries_.push_back(e.get());
  // A stable sort keeps equal names in index order, so unique keeps the first.
  std::stable_sort(entries_.begin(), entries_.end(), NameLess);
  entries_.erase(std::unique(entries_.begin(), entries_.end(), SameName), entries_.end());
  entries_.shrink_to_fit();
}

VroNameIndex::const_iterator VroNameIndex::LowerBound(std::u16string_view name) const {
  return std::lower_bound(entries_.begin(), entries_.end(), name,
                          [](const VroSubFile* e, std::u16string_view n) { return NoCaseLessW{}(e->fullPath, n); });
}

bool VroNameIndex::Insert(VroSubFile* entry) {
  const auto at = LowerBound(entry->fullPath);
  if (at != entries_.end() && !NoCaseLessW{}(entry->fullPath, (*at)->fullPath)) return false;
  entries_.insert(at, entry);
  return true;
}

void VroNameIndex::Erase(const VroSubFile* entry) {
  const auto at = LowerBound(entry->fullPath);
  if (at != entries_.end() && *at == entry) entries_.erase(at);
}

VroSubFile* VroNameIndex::Find(std::u16string_view name) const {
  const auto at = LowerBound(name);
  if (at == entries_.end() || NoCaseLessW{}(name, (*at)->fullPath)) return nullptr;
  return *at;
}
