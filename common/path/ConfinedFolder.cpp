#include "common/path/ConfinedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/replace/ProtectedFiles.h"
#include "common/replace/TempFile.h"
#include "common/system/FileOps.h"
#include "common/text/Utf.h"

namespace {

bool SystemError(std::string& error, const std::string& what) {
  error = what + ": " + std::strerror(errno);
  return false;
}

// Splits a ConfinedTarget name into its folder part and its last component.
std::pair<std::u16string_view, std::u16string_view> SplitLast(std::u16string_view name) {
  const size_t slash = name.rfind(u'/');
  if (slash == std::u16string_view::npos) return {{}, name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

}  // namespace

bool ConfinedFolder::Open(std::u16string_view folder, std::string& error) {
  path_ = std::u16string(folder);
  const std::string native = folder.empty() ? std::string(".") : WideToUtf8(folder);
  if (!folder.empty() && !CreateFolderChain(folder)) return SystemError(error, "cannot create the folder " + native);
  fd_ = UniqueFd(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd_) return SystemError(error, "cannot open the folder " + native);
  return true;
}

UniqueFd ConfinedFolder::OpenBeneath(std::u16string_view name, std::string& error) const {
  UniqueFd at(::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0));
  if (!at) {
    SystemError(error, "cannot open the folder " + WideToUtf8(path_));
    return {};
  }
  std::u16string reached = path_;
  for (size_t start = 0; start < name.size();) {
    size_t end = name.find(u'/', start);
    if (end == std::u16string_view::npos) end = name.size();
    const std::u16string_view part = name.substr(start, end - start);
    start = end + 1;
    reached += (reached.empty() || reached.back() == u'/' ? u"" : u"/") + std::u16string(part);
    if (part.empty() || part == u"." || part == u"..") {
      error = "the folder " + WideToUtf8(reached) + " is not a plain name";
      return {};
    }
    const std::string native = WideToUtf8(part);
    if (::mkdirat(at.Get(), native.c_str(), 0777) != 0 && errno != EEXIST) {
      SystemError(error, "cannot create the folder " + WideToUtf8(reached));
      return {};
    }
    UniqueFd next(::openat(at.Get(), native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      // A link fails with ELOOP (or ENOTDIR): say what it is, not just the errno.
      struct stat st {};
      if (::fstatat(at.Get(), native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        error = WideToUtf8(reached) + " is a symbolic link: output is never written through one";
      } else {
        SystemError(error, "cannot open the folder " + WideToUtf8(reached));
      }
      return {};
    }
    at = std::move(next);
  }
  return at;
}

ConfinedOutputFile::~ConfinedOutputFile() {
  if (!tempName_.empty() && folder_) ::unlinkat(folder_.Get(), tempName_.c_str(), 0);
}

bool ConfinedOutputFile::Create(const ConfinedFolder& root, const ConfinedTarget& target, std::string& error) {
  const auto [folder, leaf] = SplitLast(target.name);
  shownPath_ = target.Path();
  if (leaf.empty() || leaf == u"." || leaf == u"..") {
    error = "no file name in " + WideToUtf8(shownPath_);
    return false;
  }
  folder_ = root.OpenBeneath(folder, error);
  if (!folder_) return false;
  finalName_ = WideToUtf8(leaf);
  tempName_ = MakeUniqueBeside(finalName_, ".tmp", [&](const std::string& candidate) {
    file_ = UniqueFd(::openat(folder_.Get(), candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    return static_cast<bool>(file_);
  });
  if (tempName_.empty()) return SystemError(error, "cannot create a temporary file beside " + WideToUtf8(shownPath_));
  return true;
}

std::u16string ConfinedOutputFile::StreamPath() const {
  return Utf8ToWide("/proc/self/fd/" + std::to_string(file_.Get()));
}

bool ConfinedOutputFile::Commit(std::string& error) {
  if (!file_) {
    error = "no file to put in place";
    return false;
  }
  struct stat old {};
  if (::fstatat(folder_.Get(), finalName_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    // The old file's owner where this process may give it, and its
    // permission bits, as the safe replacement gives them.
    [[maybe_unused]] const int ignored = ::fchown(file_.Get(), old.st_uid, old.st_gid);
    if (::fchmod(file_.Get(), ReplacementMode(old.st_mode)) != 0) {
      return SystemError(error, "cannot set the permissions of " + WideToUtf8(shownPath_));
    }
  }
  if (::close(file_.Release()) != 0) return SystemError(error, "cannot write " + WideToUtf8(shownPath_));
  const bool placed = PlaceUnlessProtected(folder_.Get(), finalName_, shownPath_, error, [&] {
    if (::renameat(folder_.Get(), tempName_.c_str(), folder_.Get(), finalName_.c_str()) == 0) return true;
    return SystemError(error, "cannot put " + WideToUtf8(shownPath_) + " in place");
  });
  if (!placed) return false;
  tempName_.clear();
  return true;
}
