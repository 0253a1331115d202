/*
 * Moves and copies files so that a destination never holds a partial file. A move first tries a
 * rename that refuses an existing destination, and only on EXDEV copies into a temporary file
 * beside the destination, renames that into place without replacing, then unlinks the source. A
 * copy always goes through such a temporary file, filled by CopyIntoTemp and handed to
 * InstallTempFile. Failures set why, when given, and leave the system error in errno.
 */
#include "host/api/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/replace/ReplaceFileSafely.h"
#include "common/replace/TempFile.h"
#include "common/system/NativePath.h"
#include "common/system/RegularFile.h"
#include "common/system/RenameNoReplace.h"
#include "common/system/UniqueFd.h"
#include "host/reason/HostReasons.h"

namespace {

// One MiB buffer for the read/write fallback; each kernel copy call asks for 64 of these.
constexpr size_t kCopyBlock = size_t{1} << 20;

// Fails with reason, leaving error in errno.
bool Fail(std::string* why, std::string reason, int error) {
  if (why) *why = std::move(reason);
  errno = error;
  return false;
}

// Fails with the reason `what` of values and the system's error.
template <const ReasonCode& what, typename... Values>
bool SystemFail(std::string* why, const Values&... values) {
  // errno is read before the reason is built, so nothing called while building it can change the
  // error that is reported and restored.
  const int error = errno;
  return Fail(why, Reason<what>(values..., Errno{error}), error);
}

// Copies from the current positions to end of file; EINTR repeats the same call, and short writes
// loop until the whole block is out.
bool CopyByBlocks(int from, int to) {
  std::vector<char> block(kCopyBlock);
  for (;;) {
    const ssize_t got = ::read(from, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, block.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
  }
}

// Copies everything from the position of from to its end, inside the kernel
// where the system can.
bool CopyAll(int from, int to) {
  for (;;) {
    // With null offsets the kernel uses and advances both file positions, so the fallback resumes
    // where a partial kernel copy stopped.
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kCopyBlock * 64, 0);
    if (n < 0 && errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these two files, not that the data failed,
    // so the bytes are read and written instead.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)) {
      return CopyByBlocks(from, to);
    }
    if (n < 0) return false;
    if (n == 0) return true;
  }
}

// Fills temp, a new file beside destination, with the bytes of the open
// regular file source (status st), synced and closed; it gets the source's
// modification time and, when newMode, the source's permission bits.
bool CopyIntoTemp(int source, const struct stat& st, const std::u16string& destination, TempFile& temp, bool newMode,
                  std::string* why) {
  if (!temp.Create(destination)) {
    if (why) *why = temp.LastError();
    return false;
  }
  const std::string path = NativePath(temp.Path());
  UniqueFd out(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!out) return SystemFail<reasons::kFileCannotOpen>(why, path);
  if (!CopyAll(source, out.Get())) return SystemFail<reasons::kCannotCopyInto>(why, path);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.Get(), times) != 0) return SystemFail<reasons::kCannotSetTime>(why, path);
  // Only the nine permission bits are copied, and only for a new destination.
  if (newMode && ::fchmod(out.Get(), st.st_mode & 0777) != 0) return SystemFail<reasons::kCannotSetMode>(why, path);
  // The data reaches the disk before the temporary file can replace anything; close is checked
  // too, as it can report a late write error.
  if (::fsync(out.Get()) != 0) return SystemFail<reasons::kFileCannotWrite>(why, path);
  if (::close(out.Release()) != 0) return SystemFail<reasons::kFileCannotWrite>(why, path);
  return true;
}

bool MoveAcrossFileSystems(const std::string& from, const std::u16string& destination, std::string* why) {
  struct stat st {};
  UniqueFd source = OpenRegularFile(from, O_RDONLY | O_NOFOLLOW, why, &st);
  // A folder, refused with EISDIR, is reported as not movable, with errno set to EXDEV as the
  // rename left it.
  if (!source) return errno == EISDIR ? Fail(why, Reason(reasons::kOnlyFilesMove), EXDEV) : false;
  TempFile temp;
  if (!CopyIntoTemp(source.Get(), st, destination, temp, true, why)) return false;
  const std::string to = NativePath(destination);
  if (!RenameNoReplace(NativePath(temp.Path()), to)) return SystemFail<reasons::kCannotPutInPlace>(why, to);
  temp.Keep();
  if (::unlink(from.c_str()) == 0) return true;
  // The source stays, so the copy just put at the destination is unlinked again, leaving the file
  // in one place, and the move fails with the first unlink's error.
  const int error = errno;
  ::unlink(to.c_str());
  return Fail(why, Reason(reasons::kFileCannotRemove, from, Errno{error}), error);
}

}  // namespace

bool MoveFileNoReplace(std::u16string_view source, std::u16string_view destination, std::string* why) {
  const std::string from = NativePath(source);
  const std::string to = NativePath(destination);
  if (from.empty() || to.empty()) return Fail(why, Reason(reasons::kPathEmpty), ENOENT);
  if (RenameNoReplace(from, to)) return true;
  // Only EXDEV, a rename across file systems, leads to a copy; any other error, EEXIST included,
  // is final.
  if (errno != EXDEV) return SystemFail<reasons::kCannotMove>(why, from, to);
  return MoveAcrossFileSystems(from, std::u16string(destination), why);
}

bool CopyFileReplacing(std::u16string_view source, std::u16string_view destination, std::string* why) {
  const std::string from = NativePath(source);
  const std::string to = NativePath(destination);
  struct stat st {};
  UniqueFd in = OpenRegularFile(from, O_RDONLY, why, &st);
  if (!in) return false;
  struct stat target {};
  const bool exists = ::stat(to.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) return Fail(why, Reason(reasons::kFileIsFolder, to), EISDIR);
  // The same device and inode mean the destination is the source itself, possibly through a link,
  // since stat follows links.
  if (exists && target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
    return Fail(why, Reason(reasons::kCopyOntoItself), EINVAL);
  }
  TempFile temp;
  if (!CopyIntoTemp(in.Get(), st, std::u16string(destination), temp, !exists, why)) return false;
  std::string error;
  if (InstallTempFile(temp, std::u16string(destination), error)) return true;
  if (why) *why = error;
  return false;
}
