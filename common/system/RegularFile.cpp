#include "common/system/RegularFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "common/reason/CommonReasons.h"

namespace {

UniqueFd Fail(std::string* why, std::string reason, int error) {
  if (why) *why = std::move(reason);
  errno = error;
  return {};
}

// The failure of a system call on path, as errno tells it.
template <const ReasonCode& what>
UniqueFd SystemFail(std::string* why, const std::string& path) {
  const int error = errno;
  return Fail(why, Reason<what>(path, Errno{error}), error);
}

// The refusal of a name that leads to something other than a regular file.
UniqueFd NotRegular(const std::string& path, mode_t mode, std::string* why) {
  if (S_ISDIR(mode)) return Fail(why, Reason(reasons::kFileIsFolder, path), EISDIR);
  return Fail(why, Reason(reasons::kFileNotRegular, path), EINVAL);
}

}  // namespace

UniqueFd OpenRegularFile(const std::string& path, int flags, std::string* why, struct stat* status) {
  return OpenRegularFileAt(AT_FDCWD, path, flags, why, status);
}

UniqueFd OpenRegularFileAt(int folder, const std::string& path, int flags, std::string* why, struct stat* status) {
  struct stat st {};
  const int follow = (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0;
  if (::fstatat(folder, path.c_str(), &st, follow) == 0 && !S_ISREG(st.st_mode) &&
      !(follow && S_ISLNK(st.st_mode))) {
    return NotRegular(path, st.st_mode, why);
  }
  UniqueFd fd(::openat(folder, path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd) {
    const int error = errno;
    // A FIFO that nobody reads answers a non-blocking open for writing so.
    if (error == ENXIO) return NotRegular(path, S_IFIFO, why);
    if (error == EISDIR) return NotRegular(path, S_IFDIR, why);
    return SystemFail<reasons::kFileCannotOpen>(why, path);
  }
  if (::fstat(fd.Get(), &st) != 0) return SystemFail<reasons::kFileCannotExamine>(why, path);
  if (!S_ISREG(st.st_mode)) return NotRegular(path, st.st_mode, why);
  // Back to the caller's flags (F_SETFL takes the status flags of them only).
  if (::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return SystemFail<reasons::kFileCannotOpen>(why, path);
  if (status) *status = st;
  return fd;
}
