#include "launcher/startup/SelfUpdate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "common/debug/DebugOutput.h"
#include "common/digest/Digest.h"
#include "common/replace/ReplaceFileSafely.h"
#include "common/replace/StrayFiles.h"
#include "common/replace/TempFile.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/FileOps.h"
#include "common/system/NativePath.h"
#include "common/system/UniqueFd.h"

namespace {

bool WorthWaiting(int error) { return error == EBUSY || error == ETXTBSY || error == EINTR || error == EAGAIN; }

// Whether another opener holds the file with one of the program's file
// locks, which a replacement of it must wait for.
bool HeldByAnother(const std::u16string& path) {
  const UniqueFd fd(::open(NativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  return fd && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Whether a launcher, of this user or another, still uses the file at path
// (not a file a link there leads to): it carries the in-use mark.
bool MarkedInUse(const std::u16string& path) {
  const UniqueFd fd(::open(NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return fd && IsMarkedElsewhere(fd.Get());
}

}  // namespace

bool DeleteFileWithRetry(const std::u16string& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const bool marked = MarkedInUse(path);
    if (!marked && DeleteFileForced(path, IfUndeletable::kFail)) return true;
    if (!marked && !WorthWaiting(errno)) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      if (marked) errno = EBUSY;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LauncherReplacement ReplaceLauncherFile(const std::u16string& target, const std::u16string& source, std::string& why) {
  struct stat st {};
  std::string sourceSha1;
  if (::stat(NativePath(source).c_str(), &st) != 0 || FileSha1(source, sourceSha1) == 0) {
    why = "cannot read " + NativePath(source) + ": " + std::strerror(errno);
    return LauncherReplacement::kCopyFailed;
  }
  bool copied = false;
  const auto write = [&](KaBaseFileStream& out, std::string& error) {
    KaIFileStream in(source, kStreamShareRead | kStreamShareWrite);
    if (!in.Open() || !out.WriteFrom(in, kStreamRest)) {
      error = in.LastError().empty() ? out.LastError() : in.LastError();
      return false;
    }
    if (::chmod(NativePath(out.Path()).c_str(), ReplacementMode(st.st_mode)) != 0) {
      error = std::string("cannot set the permission bits of the copy: ") + std::strerror(errno);
      return false;
    }
    return true;
  };
  const auto verify = [&](const std::u16string& path, std::string& error) {
    std::string copySha1;
    copied = FileSha1(path, copySha1) != 0 && copySha1 == sourceSha1;
    if (!copied) error = "the copy does not match " + NativePath(source);
    return copied;
  };
  if (ReplaceFileSafely(target, write, verify, &why)) return LauncherReplacement::kReplaced;
  return copied ? LauncherReplacement::kSwapFailed : LauncherReplacement::kCopyFailed;
}

LauncherReplacement ReplaceLauncherFileWhenFree(const std::u16string& target, const std::u16string& source,
                                                std::chrono::steady_clock::time_point deadline, std::string& why) {
  for (;;) {
    const LauncherReplacement result = ReplaceLauncherFile(target, source, why);
    if (result == LauncherReplacement::kReplaced || !HeldByAnother(target)) return result;
    // Each try copies, syncs and hashes the whole file: the next one waits
    // until the other opener has let go.
    DebugPrintW("[INFO]Launcher: {} is held by another program; waiting for it to let go", target);
    while (HeldByAnother(target)) {
      if (std::chrono::steady_clock::now() > deadline) {
        why = NativePath(target) + " stayed in use by another program";
        return LauncherReplacement::kSwapFailed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

bool MakeExecutable(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // Whoever may read it may run it too.
  const mode_t mode = ReplacementMode(st.st_mode) | S_IRUSR | S_IXUSR | ((st.st_mode & (S_IRGRP | S_IROTH)) >> 2);
  return ::fchmod(fd, mode) == 0;
}

UniqueFd MarkOwnFileInUse() {
  UniqueFd own(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  if (own && !MarkInUse(own.Get())) own.Reset();
  return own;
}

bool WaitForMarkTakenOver(int marked, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!IsMarkedElsewhere(marked)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
