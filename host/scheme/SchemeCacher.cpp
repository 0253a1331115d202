/*
 * Keeps rendered pictures in a map by URL, beside a list of pointers to the map's keys ordered
 * most recently used first. Lookup moves a hit to the front, and Insert adds at the front and
 * drops from the back until the byte bound holds. Every public method takes the lock, while Erase
 * and DropOldest expect it held. The epoch counter lets Insert refuse pictures rendered before a
 * full purge.
 */
#include "host/scheme/SchemeCacher.h"

#include <algorithm>

#include "common/debug/DebugOutput.h"
#include "common/http/TickCount.h"

SchemeCacher::SchemeCacher(Clock clock, uint64_t limit)
    : clock_(clock ? std::move(clock) : Clock(TickCountMs)), limit_(limit) {}

uint64_t SchemeCacher::BytesOf(std::u16string_view url, const SharedBytesPtr& picture) {
  // URLs count two bytes per UTF-16 unit: an 8-byte picture under "u1" counts 12.
  return (picture ? picture->size() : 0) + url.size() * sizeof(char16_t);
}

SchemeCacher::Entries::iterator SchemeCacher::Erase(Entries::iterator it) {
  bytes_ -= BytesOf(it->first, it->second.picture);
  order_.erase(it->second.order);
  return entries_.erase(it);
}

SharedBytesPtr SchemeCacher::Lookup(std::u16string_view url, uint64_t archive) {
  std::lock_guard lock(lock_);
  const auto it = entries_.find(url);
  if (it == entries_.end() || it->second.archive != archive) return nullptr;
  it->second.lastUse = clock_();
  // Splicing moves the list node itself, so the iterator stored in the entry stays valid.
  order_.splice(order_.begin(), order_, it->second.order);
  return it->second.picture;
}

void SchemeCacher::Insert(std::u16string_view url, uint64_t archive, SharedBytesPtr picture, uint64_t epoch) {
  std::lock_guard lock(lock_);
  // A purge since the render began means the picture may be stale, so it is not kept.
  if (epoch_.load(std::memory_order_relaxed) != epoch) return;
  // The old entry goes before measuring, so its bytes never count against the new one. A
  // replacement too large to keep therefore leaves no entry for the URL.
  if (const auto it = entries_.find(url); it != entries_.end()) Erase(it);
  const uint64_t bytes = BytesOf(url, picture);
  if (bytes > limit_) return;
  while (bytes_ + bytes > limit_) DropOldest();
  const auto [it, added] = entries_.emplace(std::u16string(url), Entry{std::move(picture), archive, clock_(), {}});
  // std::map keys never move, so the pointer stays good until the entry is erased.
  order_.push_front(&it->first);
  it->second.order = order_.begin();
  bytes_ += bytes;
  oldestUse_ = std::min(oldestUse_, it->second.lastUse);
}

bool SchemeCacher::DropLeastRecent() {
  std::lock_guard lock(lock_);
  if (order_.empty()) return false;
  DropOldest();
  return true;
}

void SchemeCacher::DropOldest() {
  const auto oldest = entries_.find(*order_.back());
  DebugPrintW("[INFO]SchemeCacher: Dropped -> {}\n", oldest->first);
  Erase(oldest);
}

void SchemeCacher::Purge(int64_t ageMs) {
  std::lock_guard lock(lock_);
  // Age 0 or less also bumps the epoch, so renders already under way are not kept afterwards.
  if (ageMs <= 0) epoch_.fetch_add(1, std::memory_order_acq_rel);
  const int64_t now = clock_();
  // Nothing is older than the oldest use seen at the last sweep.
  if (ageMs > 0 && now - oldestUse_ < ageMs) return;
  oldestUse_ = now;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // For age 0 or less this never holds while last uses are not in the future, so every entry
    // goes.
    if (now - it->second.lastUse < ageMs) {
      oldestUse_ = std::min(oldestUse_, it->second.lastUse);
      ++it;
      continue;
    }
    DebugPrintW("[INFO]SchemeCacher: Expired -> {}\n", it->first);
    it = Erase(it);
  }
}

void SchemeCacher::PurgeArchive(uint64_t archive) {
  std::lock_guard lock(lock_);
  // Bumped before erasing, so a render of this archive still in flight cannot put its picture
  // back.
  epoch_.fetch_add(1, std::memory_order_acq_rel);
  for (auto it = entries_.begin(); it != entries_.end();) it = it->second.archive == archive ? Erase(it) : std::next(it);
}

size_t SchemeCacher::Count() const {
  std::lock_guard lock(lock_);
  return entries_.size();
}

uint64_t SchemeCacher::Bytes() const {
  std::lock_guard lock(lock_);
  return bytes_;
}
