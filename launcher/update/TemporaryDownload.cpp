#include "launcher/update/TemporaryDownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/replace/StrayFiles.h"
#include "common/replace/TempFile.h"
#include "common/system/NativePath.h"
#include "common/system/TempFilePath.h"

namespace {

// What the files are named after, in the temporary folder; no such file is
// ever made.
constexpr char kNamedAfter[] = "zan-launcher";

std::string NamedAfter(const std::u16string& folder) { return NativePath(folder) + kNamedAfter; }

}  // namespace

TemporaryDownload::~TemporaryDownload() { Remove(); }

void TemporaryDownload::Remove() {
  if (!path_.empty()) ::unlink(NativePath(path_).c_str());
  path_.clear();
  mark_.Reset();
}

bool TemporaryDownload::Create(std::string& why) {
  Remove();
  const std::u16string folder = GetTempFolder();
  if (folder.empty()) {
    why = std::string("no temporary folder: ") + std::strerror(errno);
    return false;
  }
  int fd = -1;
  const std::string made = MakeUniqueBeside(NamedAfter(folder), ".tmp", [&](const std::string& candidate) {
    fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // Another user's launcher that cleans up in this very moment may take
    // the file for a dead one's before it carries its mark: then another
    // name is tried.
    MarkInUse(fd);
    struct stat open {};
    struct stat byName {};
    if (::fstat(fd, &open) == 0 && ::lstat(candidate.c_str(), &byName) == 0 && open.st_ino == byName.st_ino &&
        open.st_dev == byName.st_dev)
      return true;
    ::close(fd);
    errno = EEXIST;
    return false;
  });
  if (made.empty()) {
    why = "cannot create a temporary file in " + NativePath(folder) + ": " + std::strerror(errno);
    return false;
  }
  path_ = Utf8ToWide(made);
  mark_ = UniqueFd(fd);
  return true;
}

void RemoveDeadTemporaryDownloads() {
  const std::u16string folder = GetTempFolder();
  if (!folder.empty()) RemoveStrayFiles(NamedAfter(folder));
}
