#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "host/core/SharedBytes.h"

// The render cache: encoded pictures of rendered frames, by the exact
// request URL, so that a page showing many frames renders each only once
// while it keeps asking for it. Entries not asked for within the purge age
// go at the next purge. The cache is bounded in bytes (its pictures and
// their URLs): to make room, the pictures used least recently go first, and
// a picture larger than the whole bound is not kept.
//
// Each entry also records the registration of the archive it was rendered
// from (LockedArchive::serial), so that an archive that was closed and
// opened again is never served an old picture, and PurgeArchive forgets one
// archive's pictures when it has been edited.
//
// Ages are 64-bit milliseconds of a steady clock: they cannot wrap. Thread-
// safe; the cache's lock comes after an archive's in the lock order, and
// before the render budget's (a picture dropped here may give its share of
// the budget back).
class SchemeCacher {
 public:
  using Clock = std::function<int64_t()>;

  static constexpr uint64_t kDefaultLimit = uint64_t{256} << 20;

  // clock: milliseconds of a steady clock; empty means TickCountMs.
  explicit SchemeCacher(Clock clock = {}, uint64_t limit = kDefaultLimit);
  SchemeCacher(const SchemeCacher&) = delete;
  SchemeCacher& operator=(const SchemeCacher&) = delete;

  // The picture cached for url from the archive registration archive, null
  // when there is none. A hit counts as a use.
  SharedBytesPtr Lookup(std::u16string_view url, uint64_t archive);

  // Read before a render starts (with the archive's lock held) and handed to
  // Insert afterwards: a picture rendered before the archive was purged is
  // then not kept.
  uint64_t Epoch() const { return epoch_.load(std::memory_order_acquire); }
  // Keeps picture for url (replacing what was there), used now, unless the
  // cache was purged by PurgeArchive or Purge(0) since epoch was read, or
  // the picture is larger than the bound; pictures used least recently are
  // dropped to make room.
  void Insert(std::u16string_view url, uint64_t archive, SharedBytesPtr picture, uint64_t epoch);
  // Drops the picture used least recently, writing the debug line
  // "[INFO]SchemeCacher: Dropped -> URL"; false when the cache is empty.
  bool DropLeastRecent();

  // Forgets, in URL order, every entry with now >= last use + ageMs,
  // writing the debug line "[INFO]SchemeCacher: Expired -> URL" for each.
  // Age 0 forgets everything.
  void Purge(int64_t ageMs);
  // Forgets every picture rendered from the archive registration archive.
  // Editors call it (through ZANKaCore::ArchiveEdited) once an edit of the
  // archive has succeeded.
  void PurgeArchive(uint64_t archive);

  size_t Count() const;
  // The bytes the entries count against the bound.
  uint64_t Bytes() const;

 private:
  // Entries by the URLs they are kept under (the keys of entries_), most
  // recently used first.
  using Order = std::list<const std::u16string*>;
  struct Entry {
    SharedBytesPtr picture;
    uint64_t archive = 0;
    int64_t lastUse = 0;
    Order::iterator order;
  };
  using Entries = std::map<std::u16string, Entry, std::less<>>;

  // What an entry counts against the bound.
  static uint64_t BytesOf(std::u16string_view url, const SharedBytesPtr& picture);
  // Removes the entry, giving the next one; the lock is held.
  Entries::iterator Erase(Entries::iterator it);
  // Removes the entry used least recently, saying so in the debug output;
  // the lock is held and the cache is not empty.
  void DropOldest();

  Clock clock_;
  const uint64_t limit_;
  mutable std::mutex lock_;
  Entries entries_;
  Order order_;
  uint64_t bytes_ = 0;
  // No entry was last used before this; a purge that cannot find anything
  // older than its age does not walk the entries.
  int64_t oldestUse_ = INT64_MAX;
  std::atomic<uint64_t> epoch_{0};
};
