#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/LockedArchive.h"

// Why an archive could not be had, for the user.
inline constexpr char kArchiveNotTaken[] = "the archive is not open, or another task kept it busy";

// The archives the page has opened, under the path text that opened them.
//
// A lookup matches the exact path text first. A registered path that differs
// from the one asked for only in the letter case of A-Z is taken only when
// both name the same file (same device and inode), so that on a file system
// that tells case apart two files never share one archive.
//
// Thread-safe. Lock order, everywhere: the registry lock, then one archive's
// lock (tried while the registry lock is held), then the render cache's lock.
// An archive's lock is never taken for a registered archive without the
// registry lock being held at that moment. While an archive stays busy the
// registry lock stays held, so every other registry operation waits too.
class ArchiveRegistry {
 public:
  // lockWait: how long an archive's lock is tried (tests shorten it).
  explicit ArchiveRegistry(std::chrono::milliseconds lockWait = kVroLockWait);
  ~ArchiveRegistry();
  ArchiveRegistry(const ArchiveRegistry&) = delete;
  ArchiveRegistry& operator=(const ArchiveRegistry&) = delete;

  // Holds the registry lock for as long as the returned object lives, so
  // that a lookup and a change of the registry happen as one step. The lock
  // is recursive: the calls below may be made while it is held.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> LockArchives();

  // The archive registered under path, with its lock held by the calling
  // thread. Empty, with nothing held, when nothing is registered under path
  // or its lock was not obtained in time (kArchiveNotTaken says so).
  LockedArchive GetArchive(std::u16string_view path);
  // As GetArchive when path is registered. Otherwise opens and parses the
  // file at path (still under the registry lock) and registers it under
  // path; empty, with nothing registered, when it cannot be opened or
  // parsed (why, when given, then says why).
  LockedArchive OpenArchive(std::u16string_view path, std::string* why = nullptr);
  // Forgets the archive registered under path (without taking its lock);
  // its current holders keep their references. False when none was.
  bool RemoveArchive(std::u16string_view path);
  // Forgets every archive. Always true.
  bool CloseAllArchives();

  // The number of registered archives.
  size_t Count();
  // The registration paths, in the registry's order.
  std::vector<std::u16string> Paths();

 private:
  struct Registered {
    std::shared_ptr<Vro> archive;
    uint64_t serial = 0;
  };
  using Map = std::map<std::u16string, Registered, std::less<>>;

  // The registration path names: exact text, else a case-only variant that
  // names the same file. Called with the registry lock held.
  Map::iterator Find(std::u16string_view path);
  LockedArchive TryLock(const Registered& registered);

  const std::chrono::milliseconds lockWait_;
  std::recursive_mutex lock_;
  Map archives_;
  uint64_t nextSerial_ = 1;
};
