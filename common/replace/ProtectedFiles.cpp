/*
 * Keeps a process-wide list of registered ProtectedFiles and checks a directory entry against it
 * before running a placement. Registration, removal, HoldPlacements and each placement all take
 * the same mutex, so they run one at a time.
 */
#include "common/replace/ProtectedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "common/reason/CommonReasons.h"

namespace {

std::mutex placementLock;
// Guarded by placementLock.
std::vector<ProtectedFiles*> registered;

}  // namespace

ScopedProtectedFiles::ScopedProtectedFiles(ProtectedFiles& files) : files_(files) {
  std::lock_guard lock(placementLock);
  registered.push_back(&files_);
}

ScopedProtectedFiles::~ScopedProtectedFiles() {
  std::lock_guard lock(placementLock);
  // The constructor pushed &files_, so find locates an entry to erase.
  registered.erase(std::find(registered.begin(), registered.end(), &files_));
}

std::unique_lock<std::mutex> HoldPlacements() { return std::unique_lock(placementLock); }

bool PlaceUnlessProtected(int folder, const std::string& name, std::u16string_view shownPath, std::string& error,
                          const std::function<bool()>& place) {
  std::lock_guard lock(placementLock);
  struct stat st {};
  // With nothing registered, or no entry at name, place runs unchecked; AT_SYMLINK_NOFOLLOW makes
  // a link count as itself.
  if (!registered.empty() && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    const FileIdentity file{st.st_dev, st.st_ino};
    for (ProtectedFiles* files : registered) {
      const std::string what = files->WhatIs(file);
      if (what.empty()) continue;
      error = Reason(reasons::kFileIsProtected, shownPath, NestedReason{what});
      return false;
    }
  }
  // place runs with the lock still held, so no file becomes protected between the check and the
  // rename.
  return place();
}
