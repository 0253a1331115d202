#include "common/replace/FileSwap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/reason/CommonReasons.h"
#include "common/replace/StrayFiles.h"
#include "common/replace/TempFile.h"
#include "common/system/FileIdentity.h"
#include "common/system/RenameNoReplace.h"
#include "common/text/Utf.h"

namespace {

// Makes the renames and links of the folder that holds path durable.
bool SyncFolderOf(const std::string& path, std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = Reason(reasons::kFolderCannotOpen, folder, Errno{errno});
    return false;
  }
  // Some file systems cannot sync a folder at all (EINVAL); their renames
  // are as durable as they get.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  if (!ok) error = Reason(reasons::kFolderCannotSync, folder, Errno{errno});
  ::close(fd);
  return ok;
}

// Hard links are missing on some file systems (FAT, some network shares).
bool LinksUnsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK || error == EXDEV;
}

// Exchanging two names is missing on some file systems and older kernels.
bool ExchangeUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// The directory entry at path itself (a symbolic link is itself).
std::optional<FileIdentity> EntryAt(const std::string& path) { return IdentityOfEntry(Utf8ToWide(path)); }

// The name under which a restore without an exchange holds what it took out
// of the target while it looks whose file that is: it may be another
// program's, so no cleanup ever takes a file of that name (StrayFiles.h).
constexpr std::string_view kTakenOutSuffix = ".out";

// Moves the file at path to a new name beside it (MakeUniqueBeside with
// suffix), reserved before the rename, so that the rename replaces nothing.
// Returns that name, or an empty string with errno set and nothing moved.
std::string MoveAside(const std::string& path, std::string_view suffix) {
  const std::string aside = MakeUniqueBeside(path, suffix, [](const std::string& candidate) {
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0 && ::close(fd) == 0;
  });
  if (aside.empty() || ::rename(path.c_str(), aside.c_str()) == 0) return aside;
  const int error = errno;
  ::unlink(aside.c_str());
  errno = error;
  return {};
}

}  // namespace

bool ExchangeNames(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

FileSwap::FileSwap(std::u16string target, std::u16string replacement, std::optional<FileIdentity> old)
    : target_(std::move(target)), replacement_(std::move(replacement)), old_(old) {}

FileSwap::~FileSwap() {
  if (installed_) Restore();
}

bool FileSwap::Fail(std::string reason) {
  error_ = std::move(reason);
  return false;
}

bool FileSwap::Changed() {
  changed_ = true;
  return Fail(Reason(reasons::kSwapTargetChanged, target_));
}

bool FileSwap::FailUnlessChanged(std::string reason) {
  // A step fails when the target is gone from under it.
  if (old_ && EntryAt(WideToUtf8(target_)) != old_) return Changed();
  return Fail(std::move(reason));
}

bool FileSwap::Exchange(const std::string& a, const std::string& b) { return ExchangeNames(a, b); }

FileSwap::Exchanged FileSwap::CameOut(const std::string& name, const FileIdentity& expected) {
  if (EntryAt(name) == expected) return Exchanged::kExpected;
  const std::string target = WideToUtf8(target_);
  if (Exchange(name, target)) {
    Changed();
    return Exchanged::kPutBack;
  }
  changed_ = true;
  Fail(Reason(reasons::kSwapCannotPutBack, target, name, Errno{errno}));
  return Exchanged::kStuck;
}

bool FileSwap::CheckTarget() {
  changed_ = false;
  if (!old_ || EntryAt(WideToUtf8(target_)) == old_) return true;
  return Changed();
}

bool FileSwap::Install() {
  if (installed_) return true;
  changed_ = false;
  const std::string target = WideToUtf8(target_);
  const std::string replacement = WideToUtf8(replacement_);
  struct stat st {};
  const bool hasOld = ::lstat(target.c_str(), &st) == 0;
  if (!hasOld && errno != ENOENT) return Fail(Reason(reasons::kFileCannotExamine, target, Errno{errno}));
  if (hasOld && S_ISDIR(st.st_mode)) return Fail(Reason(reasons::kFileIsFolder, target));
  if (old_ && (!hasOld || FileIdentity{st.st_dev, st.st_ino} != *old_)) return Changed();
  const std::optional<FileIdentity> fresh = EntryAt(replacement);
  if (!fresh) return Fail(Reason(reasons::kSwapCannotRename, replacement, target, Errno{errno}));
  // Before the old file carries this swap's mark: a dead swap's backup may
  // be a second name of it, and would look alive.
  RemoveStrayFiles(target);
  // The old file is marked before its backup name exists, so that no other
  // replacement ever sees the backup unmarked.
  UniqueFd mark;
  if (hasOld) {
    mark = UniqueFd(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (mark) MarkInUse(mark.Get());
    if (old_ && mark && IdentityOfOpenFile(mark.Get()) != old_) return Changed();
  }
  Between(Step::kInstallChecked);

  std::string backup;
  if (!hasOld) {
    if (::rename(replacement.c_str(), target.c_str()) != 0)
      return Fail(Reason(reasons::kSwapCannotRename, replacement, target, Errno{errno}));
  } else if (Exchange(replacement, target)) {
    // The old file has the replacement's name now, unless another program
    // put its own file at the target in the moment since the check.
    if (old_ && CameOut(replacement, *old_) != Exchanged::kExpected) return false;
    backup = replacement;
  } else if (!ExchangeUnsupported(errno)) {
    return FailUnlessChanged(Reason(reasons::kSwapCannotRename, replacement, target, Errno{errno}));
  } else if (!SwapThroughBackup(target, replacement, backup)) {
    return false;
  }
  backup_ = Utf8ToWide(backup);
  backupMark_ = std::move(mark);
  installedFile_ = fresh;
  installed_ = true;
  std::string reason;
  if (!SyncFolderOf(target, reason)) {
    Restore();
    return Fail(reason);
  }
  error_.clear();
  return true;
}

bool FileSwap::SwapThroughBackup(const std::string& target, const std::string& replacement, std::string& backup) {
  // Keep the old file: a second name for it where links exist (the target
  // never goes missing), otherwise moved aside over a reserved name.
  backup = MakeUniqueBeside(target, ".bak", [&](const std::string& c) { return ::link(target.c_str(), c.c_str()) == 0; });
  const bool linked = !backup.empty();
  if (!linked && LinksUnsupported(errno)) {
    backup = MoveAside(target, ".bak");
    if (backup.empty()) return FailUnlessChanged(Reason(reasons::kSwapCannotMoveAside, target, Errno{errno}));
  }
  if (backup.empty()) return FailUnlessChanged(Reason(reasons::kSwapCannotKeepBackup, target, Errno{errno}));

  const auto undoBackup = [&] {
    // A file moved aside goes back only where no other program has put one
    // meanwhile.
    if (linked) ::unlink(backup.c_str());
    else RenameNoReplace(backup, target);
    backup.clear();
  };
  if (old_ && EntryAt(backup) != old_) {
    undoBackup();
    return Changed();
  }
  if (::rename(replacement.c_str(), target.c_str()) != 0) {
    const std::string reason = Reason(reasons::kSwapCannotRename, replacement, target, Errno{errno});
    undoBackup();
    return Fail(reason);
  }
  return true;
}

bool FileSwap::Confirm() {
  if (!installed_) return true;
  installed_ = false;
  if (backup_.empty()) return true;
  const std::string backup = WideToUtf8(std::exchange(backup_, {}));
  const bool removed = ::unlink(backup.c_str()) == 0 || errno == ENOENT;
  const std::string reason = removed ? std::string() : Reason(reasons::kSwapCannotRemoveBackup, backup, Errno{errno});
  backupMark_.Reset();
  if (!removed) return Fail(reason);
  return SyncFolderOf(backup, error_);
}

bool FileSwap::Restore() {
  if (!installed_) return true;
  changed_ = false;
  const std::string target = WideToUtf8(target_);
  // Only the file Install put in is taken out again.
  if (EntryAt(target) != installedFile_) return Changed();
  Between(Step::kRestoreChecked);
  if (!backup_.empty()) {
    const std::string backup = WideToUtf8(backup_);
    if (Exchange(backup, target)) return RestoredByExchange(backup, target);
    if (!ExchangeUnsupported(errno)) return Fail(Reason(reasons::kSwapCannotBringBack, target, Errno{errno}));
  }
  return RestoreByTakingOut(target);
}

bool FileSwap::RestoredByExchange(const std::string& backup, const std::string& target) {
  switch (CameOut(backup, *installedFile_)) {
    case Exchanged::kExpected:
      break;
    case Exchanged::kPutBack:
      // The old file stays under its backup name.
      return false;
    case Exchanged::kStuck:
      // The old file is back at the target; the backup name holds the
      // other program's file now, which nothing here may remove.
      Forget();
      return false;
  }
  // The new file, under the backup name now; left behind it is a stray
  // file, not a failed restore.
  ::unlink(backup.c_str());
  Forget();
  return SyncFolderOf(target, error_);
}

bool FileSwap::RestoreByTakingOut(const std::string& target) {
  const std::string out = MoveAside(target, kTakenOutSuffix);
  if (out.empty()) {
    const int error = errno;
    if (EntryAt(target) != installedFile_) return Changed();
    return Fail(Reason(reasons::kSwapCannotBringBack, target, Errno{error}));
  }
  if (EntryAt(out) != installedFile_) {
    // Another program's file, put at the target since the check: back where
    // it was. Should that fail, it stays under the name it came out as.
    if (RenameNoReplace(out, target)) return Changed();
    changed_ = true;
    return Fail(Reason(reasons::kSwapCannotPutBack, target, out, Errno{errno}));
  }
  if (!backup_.empty() && !RenameNoReplace(WideToUtf8(backup_), target)) {
    const int error = errno;
    // As it was, for another try: the new file back at the target, unless
    // another program has put a file there meanwhile (EEXIST), which stays.
    if (!RenameNoReplace(out, target)) ::unlink(out.c_str());
    if (error == EEXIST) return Changed();
    return Fail(Reason(reasons::kSwapCannotBringBack, target, Errno{error}));
  }
  ::unlink(out.c_str());
  Forget();
  return SyncFolderOf(target, error_);
}

void FileSwap::Forget() {
  installed_ = false;
  backup_.clear();
  backupMark_.Reset();
}
