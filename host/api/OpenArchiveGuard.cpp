#include "host/api/OpenArchiveGuard.h"

#include <sys/stat.h>

#include "common/system/NativePath.h"
#include "host/core/ArchiveRegistry.h"

OpenArchiveGuard::OpenArchiveGuard(ArchiveRegistry& registry) {
  for (const std::u16string& path : registry.Paths()) {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) == 0) files_.emplace(st.st_dev, st.st_ino);
  }
}

bool OpenArchiveGuard::Names(std::u16string_view path) const {
  if (files_.empty()) return false;
  struct stat st {};
  return ::lstat(NativePath(path).c_str(), &st) == 0 && files_.count({st.st_dev, st.st_ino}) != 0;
}
