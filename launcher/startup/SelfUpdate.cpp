#include "launcher/startup/SelfUpdate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "common/debug/DebugOutput.h"
#include "common/digest/Digest.h"
#include "common/path/ConfinedFolder.h"
#include "common/path/ConfinedReplace.h"
#include "common/reason/CommonReasons.h"
#include "common/replace/StrayFiles.h"
#include "common/replace/TempFile.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/FileIdentity.h"
#include "common/system/FileOps.h"
#include "common/system/NativePath.h"
#include "common/system/RegularFile.h"
#include "common/system/UniqueFd.h"
#include "common/text/Utf.h"

namespace {

bool WorthWaiting(int error) { return error == EBUSY || error == ETXTBSY || error == EINTR || error == EAGAIN; }

// Whether another opener holds the regular file at `name` in the folder
// (not a file that a link there leads to) with one of the program's file
// locks, which a replacement of it must wait for.
bool HeldByAnother(const ConfinedFolder& folder, const std::string& name) {
  const UniqueFd fd = OpenRegularFileAt(folder.Fd(), name, O_RDONLY | O_NOFOLLOW);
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

LauncherReplacement ReplaceLauncherFile(const ConfinedFolder& installation, const std::u16string& name, int source,
                                        std::string& why, UniqueFd& placed) {
  const ConfinedTarget target{installation.Path(), name};
  const std::string leaf = WideToUtf8(name);
  struct stat st {};
  if (::fstatat(installation.Fd(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    why = Reason(reasons::kFileIsFolder, target.Path());
    return LauncherReplacement::kCopyFailed;
  }
  // The source is read through its descriptor: the launcher that runs, not
  // whatever its name holds by now.
  const std::u16string sourcePath = DescriptorPath(source);
  std::string sourceSha1;
  if (::fstat(source, &st) != 0 || FileSha1(sourcePath, sourceSha1) == 0) {
    why = std::string("cannot read the running launcher: ") + std::strerror(errno);
    return LauncherReplacement::kCopyFailed;
  }
  bool copied = false;
  const auto write = [&](KaBaseFileStream& out, std::string& error) {
    KaIFileStream in(sourcePath, kStreamShareRead | kStreamShareWrite);
    if (!in.Open() || !out.WriteFrom(in, kStreamRest)) {
      error = in.LastError().empty() ? out.LastError() : in.LastError();
      return false;
    }
    // So that the copy can run where it replaces no launcher; one it
    // replaces gives it its own bits as it takes the name.
    if (::fchmod(out.Descriptor(), ReplacementMode(st.st_mode)) != 0) {
      error = std::string("cannot set the permission bits of the copy: ") + std::strerror(errno);
      return false;
    }
    return true;
  };
  // path reaches the copy through its descriptor (ConfinedOutputFile).
  const auto verify = [&](const std::u16string& path, std::string& error) {
    std::string copySha1;
    copied = FileSha1(path, copySha1) != 0 && copySha1 == sourceSha1;
    if (!copied) error = "the copy does not match the running launcher";
    return copied;
  };
  if (!ReplaceBeneath(installation, target, write, verify, &why, &placed))
    return copied ? LauncherReplacement::kSwapFailed : LauncherReplacement::kCopyFailed;
  if (IdentityOfEntryAt(installation.Fd(), leaf) != IdentityOfOpenFile(placed.Get())) {
    placed.Reset();
    why = NativePath(target.Path()) + " does not hold the new launcher: another program put something else there";
    return LauncherReplacement::kSwapFailed;
  }
  return LauncherReplacement::kReplaced;
}

LauncherReplacement ReplaceLauncherFileWhenFree(const ConfinedFolder& installation, const std::u16string& name,
                                                int source, std::chrono::steady_clock::time_point deadline,
                                                std::string& why, UniqueFd& placed) {
  const std::string leaf = WideToUtf8(name);
  for (;;) {
    const LauncherReplacement result = ReplaceLauncherFile(installation, name, source, why, placed);
    if (result == LauncherReplacement::kReplaced || !HeldByAnother(installation, leaf)) return result;
    // Each try copies, syncs and hashes the whole file: the next one waits
    // until the other opener has let go.
    const std::u16string path = ConfinedTarget{installation.Path(), name}.Path();
    DebugPrintW("[INFO]Launcher: {} is held by another program; waiting for it to let go", path);
    while (HeldByAnother(installation, leaf)) {
      if (std::chrono::steady_clock::now() > deadline) {
        why = NativePath(path) + " stayed in use by another program";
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

UniqueFd OpenOwnFile() {
  UniqueFd own(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  if (own && !MarkInUse(own.Get()))
    DebugPrintW("[INFO]Launcher: cannot mark the running launcher in use: {}", std::strerror(errno));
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
