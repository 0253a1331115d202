#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/replace/ProtectedFiles.h"
#include "common/system/FileIdentity.h"
#include "host/core/LockedArchive.h"

// What came of an archive lookup.
enum class ArchiveLookup : uint8_t {
  kTaken,    // the archive is held
  kNotOpen,  // nothing is registered under the path
  kBusy,     // registered, but another holder kept it (ArchiveHolder.h)
};

// The archives the page has opened, under the path text that opened them.
//
// The texts are paths as the page writes them: '\' separates folders as '/'
// does, and a text is registered and looked up in its native form (KeyOf),
// so "d\a.vro" and "d/a.vro" are one key and open the same file.
//
// A lookup matches the exact key first. A registered path that differs from
// the one asked for only in the letter case of A-Z is taken only when both
// name the same file (same device and inode), so that on a file system that
// tells case apart two files never share one archive.
//
// Thread-safe. The registry's lock guards only the map: it is never held
// while waiting for an archive's lock, so a busy archive holds up nobody but
// those who want that archive. How long a lookup waits for a busy archive
// depends on who asks and who holds it (ArchiveHolder.h): a worker waits for
// any holder, at most the lock wait; the page's thread and the scheme's
// threads wait for a short hold, at most the lock wait, and never for a
// worker's hold, which makes the archive busy at once. Lock order: an
// archive's lock, then the render cache's lock; the registry's lock is
// taken briefly with or without an archive's lock held.
//
// The files of the registered archives are protected (ProtectedFiles.h): no
// file the program puts in place replaces one, also when the archive was
// opened after the task that writes the file started.
class ArchiveRegistry : private ProtectedFiles {
 public:
  // lockWait: how long an archive's lock is tried (tests shorten it).
  explicit ArchiveRegistry(std::chrono::milliseconds lockWait = kVroLockWait);
  ~ArchiveRegistry() override;
  ArchiveRegistry(const ArchiveRegistry&) = delete;
  ArchiveRegistry& operator=(const ArchiveRegistry&) = delete;

  // The archive registered under path, with its lock held by the calling
  // thread. Empty, with nothing held, when nothing is registered under path
  // or the archive stayed busy; lookup, when given, says which. An archive
  // removed while the lookup waited for it is still handed out, as it would
  // have been had the lookup come first.
  LockedArchive GetArchive(std::u16string_view path, ArchiveLookup* lookup = nullptr);
  // As GetArchive when path is registered. Otherwise opens and parses the
  // file at path (without the registry's lock, so lookups of other archives
  // go on meanwhile) and registers it under path, unless another caller
  // registered the path meanwhile, whose archive is then taken. Empty, with
  // nothing registered, when the file cannot be opened or parsed or the
  // archive stayed busy (why, when given, then says why). No file is put in
  // place (ProtectedFiles.h) from the moment the file is opened until it
  // is registered. Opening a file removes what rebuilds of it left beside
  // it when their process died (StrayFiles.h), under the new archive's
  // lock.
  LockedArchive OpenArchive(std::u16string_view path, std::string* why = nullptr);
  // Forgets the archive registered under path (without taking its lock);
  // its current holders keep their references. False when none was.
  bool RemoveArchive(std::u16string_view path);
  // Forgets every archive. Always true.
  bool CloseAllArchives();

  // The key that path is registered and looked up under: path with every
  // '\' read as '/' (ToNativeSeparators).
  static std::u16string KeyOf(std::u16string_view path);

  // The number of registered archives.
  size_t Count();
  // The registration keys (native paths), in the registry's order.
  std::vector<std::u16string> Paths();
  // The files the registration paths name now (links followed); a path
  // that names none adds nothing.
  std::vector<FileIdentity> Files();

 private:
  struct Registered {
    std::shared_ptr<Vro> archive;
    uint64_t serial = 0;
    // The workers' holds of the archive (0 or 1, as its lock is exclusive;
    // more only while one worker takes it again).
    std::shared_ptr<LockedArchive::HoldCount> longHolds;
  };
  using Map = std::map<std::u16string, Registered, std::less<>>;

  // The registration path names: exact text, else a case-only variant that
  // names the same file. Called with the registry lock held.
  Map::iterator Find(std::u16string_view path);
  // A copy of the registration path names, if any (under the registry lock).
  std::optional<Registered> Lookup(std::u16string_view path);
  // Waits for the archive's lock as the calling thread's kind of holder
  // may (ArchiveHolder.h). Called without the registry lock.
  LockedArchive Take(const Registered& registered, ArchiveLookup* lookup);
  // The archive whose lock the calling thread has just obtained, its hold
  // counted when the thread is a worker.
  static LockedArchive Held(const Registered& registered);

  // "an archive open in the program" when file is what a registered path
  // names now.
  std::string WhatIs(const FileIdentity& file) override;

  const std::chrono::milliseconds lockWait_;
  std::mutex lock_;
  Map archives_;
  uint64_t nextSerial_ = 1;
  // Last: no placement asks the registry once its members are gone.
  ScopedProtectedFiles protection_{*this};
};
