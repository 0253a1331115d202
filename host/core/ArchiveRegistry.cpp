#include "host/core/ArchiveRegistry.h"

#include <sys/stat.h>

#include "common/path/PathSplit.h"
#include "common/system/NativePath.h"
#include "common/text/NoCaseCompare.h"

namespace {

// Whether both paths name one file (same device and inode).
bool SameFile(std::u16string_view a, std::u16string_view b) {
  struct stat first {}, second {};
  if (::stat(NativePath(a).c_str(), &first) != 0 || ::stat(NativePath(b).c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

ArchiveRegistry::ArchiveRegistry(std::chrono::milliseconds lockWait) : lockWait_(lockWait) {}

ArchiveRegistry::~ArchiveRegistry() = default;

std::unique_lock<std::recursive_mutex> ArchiveRegistry::LockArchives() {
  return std::unique_lock<std::recursive_mutex>(lock_);
}

std::u16string ArchiveRegistry::KeyOf(std::u16string_view path) {
  std::u16string key(path);
  return ToNativeSeparators(key);
}

ArchiveRegistry::Map::iterator ArchiveRegistry::Find(std::u16string_view path) {
  const std::u16string key = KeyOf(path);
  if (const auto exact = archives_.find(key); exact != archives_.end()) return exact;
  for (auto it = archives_.begin(); it != archives_.end(); ++it) {
    if (CompareNoCaseW(it->first, key) == 0 && SameFile(it->first, key)) return it;
  }
  return archives_.end();
}

LockedArchive ArchiveRegistry::TryLock(const Registered& registered) {
  if (!registered.archive->Lock(lockWait_)) return {};
  return LockedArchive(registered.archive, registered.serial);
}

LockedArchive ArchiveRegistry::GetArchive(std::u16string_view path) {
  std::lock_guard lock(lock_);
  const auto it = Find(path);
  if (it == archives_.end()) return {};
  return TryLock(it->second);
}

LockedArchive ArchiveRegistry::OpenArchive(std::u16string_view path, std::string* why) {
  std::lock_guard lock(lock_);
  if (const auto it = Find(path); it != archives_.end()) {
    LockedArchive archive = TryLock(it->second);
    if (!archive && why != nullptr) *why = "the archive stays busy";
    return archive;
  }
  auto archive = std::make_shared<Vro>();
  const std::u16string key = KeyOf(path);
  if (!archive->Open(key) || !archive->Parse()) {
    if (why != nullptr) *why = archive->LastError();
    return {};
  }
  // Nobody else knows the new archive yet, so its lock is free.
  if (!archive->Lock()) return {};
  const Registered registered{archive, nextSerial_++};
  archives_.emplace(key, registered);
  return LockedArchive(registered.archive, registered.serial);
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
