#include "host/scheme/SchemeCacher.h"

#include <algorithm>

#include "common/debug/DebugOutput.h"
#include "common/http/TickCount.h"

SchemeCacher::SchemeCacher(Clock clock) : clock_(clock ? std::move(clock) : Clock(TickCountMs)) {}

SharedBytesPtr SchemeCacher::Lookup(std::u16string_view url, uint64_t archive) {
  std::lock_guard lock(lock_);
  const auto it = entries_.find(url);
  if (it == entries_.end() || it->second.archive != archive) return nullptr;
  it->second.lastUse = clock_();
  return it->second.picture;
}

void SchemeCacher::Insert(std::u16string_view url, uint64_t archive, SharedBytesPtr picture, uint64_t epoch) {
  std::lock_guard lock(lock_);
  if (epoch_.load(std::memory_order_relaxed) != epoch) return;
  Entry entry{std::move(picture), archive, clock_()};
  oldestUse_ = std::min(oldestUse_, entry.lastUse);
  if (const auto it = entries_.find(url); it != entries_.end()) {
    it->second = std::move(entry);
    return;
  }
  entries_.emplace(std::u16string(url), std::move(entry));
}

void SchemeCacher::Purge(int64_t ageMs) {
  std::lock_guard lock(lock_);
  if (ageMs <= 0) epoch_.fetch_add(1, std::memory_order_acq_rel);
  const int64_t now = clock_();
  // Nothing is older than the oldest use seen at the last sweep.
  if (ageMs > 0 && now - oldestUse_ < ageMs) return;
  oldestUse_ = now;
  std::erase_if(entries_, [&](const auto& item) {
    if (now - item.second.lastUse < ageMs) {
      oldestUse_ = std::min(oldestUse_, item.second.lastUse);
      return false;
    }
    DebugPrintW("[INFO]SchemeCacher: Expired -> {}\n", item.first);
    return true;
  });
}

void SchemeCacher::PurgeArchive(uint64_t archive) {
  std::lock_guard lock(lock_);
  epoch_.fetch_add(1, std::memory_order_acq_rel);
  std::erase_if(entries_, [&](const auto& item) { return item.second.archive == archive; });
}

size_t SchemeCacher::Count() const {
  std::lock_guard lock(lock_);
  return entries_.size();
}
