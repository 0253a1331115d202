#include "host/core/ArchiveRegistry.h"

#include <algorithm>

#include "common/path/PathSplit.h"
#include "common/replace/LinkTarget.h"
#include "common/replace/StrayFiles.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/Utf.h"
#include "host/core/ArchiveHolder.h"
#include "host/reason/HostReasons.h"

namespace {

using std::chrono::milliseconds;

// How long a lookup that must not wait for a worker waits at a time before
// it looks again whether a worker has taken the archive meanwhile.
constexpr milliseconds kLookAgain{5};

void Tell(ArchiveLookup* lookup, ArchiveLookup what) {
  if (lookup != nullptr) *lookup = what;
}

}  // namespace

ArchiveRegistry::ArchiveRegistry(std::chrono::milliseconds lockWait) : lockWait_(lockWait) {}

ArchiveRegistry::~ArchiveRegistry() = default;

std::u16string ArchiveRegistry::KeyOf(std::u16string_view path) {
  std::u16string key(path);
  return ToNativeSeparators(key);
}

ArchiveRegistry::Map::iterator ArchiveRegistry::Find(std::u16string_view path) {
  const std::u16string key = KeyOf(path);
  if (const auto exact = archives_.find(key); exact != archives_.end()) return exact;
  for (auto it = archives_.begin(); it != archives_.end(); ++it) {
    if (CompareNoCaseW(it->first, key) == 0 && IsSameFile(it->first, key)) return it;
  }
  return archives_.end();
}

std::optional<ArchiveRegistry::Registered> ArchiveRegistry::Lookup(std::u16string_view path) {
  std::lock_guard lock(lock_);
  const auto it = Find(path);
  if (it == archives_.end()) return std::nullopt;
  return it->second;
}

LockedArchive ArchiveRegistry::Take(const Registered& registered, ArchiveLookup* lookup) {
  const bool waitsForWorkers = ArchiveHolderScope::Current() == ArchiveHolder::kWorker;
  const auto deadline = std::chrono::steady_clock::now() + lockWait_;
  // A lock this thread holds already is taken again at once, whoever it is.
  bool taken = registered.archive->Lock(milliseconds(0));
  while (!taken) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= milliseconds(0) ||
        (!waitsForWorkers && registered.longHolds->load(std::memory_order_acquire) > 0)) {
      Tell(lookup, ArchiveLookup::kBusy);
      return {};
    }
    taken = registered.archive->Lock(waitsForWorkers ? left : std::min(left, kLookAgain));
  }
  Tell(lookup, ArchiveLookup::kTaken);
  return Held(registered);
}

LockedArchive ArchiveRegistry::Held(const Registered& registered) {
  const bool worker = ArchiveHolderScope::Current() != ArchiveHolder::kPage;
  return LockedArchive(registered.archive, registered.serial, worker ? registered.longHolds : nullptr);
}

LockedArchive ArchiveRegistry::GetArchive(std::u16string_view path, ArchiveLookup* lookup) {
  const std::optional<Registered> registered = Lookup(path);
  if (!registered) {
    Tell(lookup, ArchiveLookup::kNotOpen);
    return {};
  }
  return Take(*registered, lookup);
}

LockedArchive ArchiveRegistry::OpenArchive(std::u16string_view path, std::string* why) {
  std::optional<Registered> registered = Lookup(path);
  if (!registered) {
    auto archive = std::make_shared<Vro>();
    const std::u16string key = KeyOf(path);
    // A task's output put in place meanwhile would take the file away from
    // under the archive.
    std::unique_lock placements = HoldPlacements();
    if (!archive->Open(key) || !archive->Parse()) {
      if (why != nullptr) *why = archive->LastError();
      return {};
    }
    // Nobody else knows the new archive yet, so its lock is free.
    if (!archive->Lock()) return {};
    // A rebuild killed half way leaves a temporary file as large as the
    // archive; files of that name that anyone still uses (a rebuild under
    // way here or in another instance, an archive open in either) stay.
    RemoveStrayFiles(WideToUtf8(ReplacementTarget(key)));
    std::lock_guard lock(lock_);
    if (const auto it = Find(path); it != archives_.end()) {
      archive->Unlock();
      registered = it->second;  // opened meanwhile by another caller: ours goes
    } else {
      const Registered added{archive, nextSerial_++, std::make_shared<LockedArchive::HoldCount>(0)};
      archives_.emplace(key, added);
      return Held(added);
    }
  }
  LockedArchive archive = Take(*registered, nullptr);
  if (!archive && why != nullptr) *why = Reason(reasons::kArchiveStaysBusy);
  return archive;
}

bool ArchiveRegistry::RemoveArchive(std::u16string_view path) {
  std::lock_guard lock(lock_);
  const auto it = Find(path);
  if (it == archives_.end()) return false;
  archives_.erase(it);
  return true;
}

bool ArchiveRegistry::CloseAllArchives() {
  std::lock_guard lock(lock_);
  archives_.clear();
  return true;
}

size_t ArchiveRegistry::Count() {
  std::lock_guard lock(lock_);
  return archives_.size();
}

std::vector<std::u16string> ArchiveRegistry::Paths() {
  std::lock_guard lock(lock_);
  std::vector<std::u16string> paths;
  paths.reserve(archives_.size());
  for (const auto& [path, registered] : archives_) paths.push_back(path);
  return paths;
}

std::string ArchiveRegistry::WhatIs(const FileIdentity& file) {
  const std::vector<FileIdentity> open = Files();
  if (std::find(open.begin(), open.end(), file) == open.end()) return {};
  return Reason(reasons::kAnOpenArchive);
}

std::vector<FileIdentity> ArchiveRegistry::Files() {
  std::vector<FileIdentity> files;
  for (const std::u16string& path : Paths()) {
    if (const auto file = IdentityOfFile(path)) files.push_back(*file);
  }
  return files;
}
