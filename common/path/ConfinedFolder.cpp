/*
 * Opens a chosen folder, then walks beneath it one component at a time with *at calls that never
 * follow a link. Output files are written under a temporary name beside their target and renamed
 * over it on Commit. ConfinedOutputFile keeps the descriptor of its target's folder from Create
 * on, so LockReplaced, Commit and the destructor work relative to it rather than to a path.
 * Failures put a reason in error and leave errno telling the kind, which RemoveBeneath reads.
 */
#include "common/path/ConfinedFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/path/CreatedFolders.h"
#include "common/reason/CommonReasons.h"
#include "common/replace/ProtectedFiles.h"
#include "common/replace/TempFile.h"
#include "common/system/FileIdentity.h"
#include "common/system/FileOps.h"
#include "common/system/RegularFile.h"
#include "common/text/Utf.h"

namespace {

// The failure of a system call on path, as errno tells it; errno stays as
// the failure left it.
template <const ReasonCode& what>
bool SystemError(std::string& error, std::u16string_view path) {
  // errno is saved before building the reason and put back after, so callers that branch on it
  // still see the failing call's value.
  const int saved = errno;
  error = Reason<what>(path, Errno{saved});
  errno = saved;
  return false;
}

bool Refuse(std::string& error, std::string reason, int code) {
  error = std::move(reason);
  errno = code;
  return false;
}

bool IsPlainName(std::u16string_view part) { return !part.empty() && part != u"." && part != u".."; }

// Splits a ConfinedTarget name into its folder part and its last component.
std::pair<std::u16string_view, std::u16string_view> SplitLast(std::u16string_view name) {
  const size_t slash = name.rfind(u'/');
  // A name without '/' has an empty folder part, which OpenBeneath takes as the root itself:
  // "a/b/c" gives "a/b" and "c".
  if (slash == std::u16string_view::npos) return {{}, name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

bool SyncFolder(int folder, const std::u16string& shown, std::string& error) {
  // Some file systems cannot sync a folder at all (EINVAL); their renames
  // are as durable as they get.
  if (::fsync(folder) == 0 || errno == EINVAL) return true;
  return SystemError<reasons::kFolderOfCannotSync>(error, shown);
}

}  // namespace

bool ConfinedFolder::Open(std::u16string_view folder, std::string& error) {
  path_ = std::u16string(folder);
  const std::string native = folder.empty() ? std::string(".") : WideToUtf8(folder);
  // Creation is skipped for the current folder, and goes through the CreatedFolders record when
  // one is set so that folders made here are noted.
  const bool made = folder.empty() || (created_ ? created_->CreateChain(folder) : CreateFolderChain(folder));
  if (!made) return SystemError<reasons::kFolderCannotCreate>(error, folder);
  fd_ = UniqueFd(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd_) return SystemError<reasons::kFolderCannotOpen>(error, Utf8ToWide(native));
  return true;
}

UniqueFd ConfinedFolder::OpenBeneath(std::u16string_view name, std::string& error, Missing missing) const {
  // The walk starts from a duplicate of fd_, so replacing `at` along the way never closes the
  // folder's own descriptor.
  UniqueFd at(::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0));
  if (!at) {
    SystemError<reasons::kFolderCannotOpen>(error, path_);
    return {};
  }
  std::u16string reached = path_;
  for (size_t start = 0; start < name.size();) {
    size_t end = name.find(u'/', start);
    if (end == std::u16string_view::npos) end = name.size();
    const std::u16string_view part = name.substr(start, end - start);
    start = end + 1;
    // reached names the failing component in errors: with path_ "out" and name "a/b" it is
    // "out/a", then "out/a/b".
    reached += (reached.empty() || reached.back() == u'/' ? u"" : u"/") + std::u16string(part);
    if (!IsPlainName(part)) {
      Refuse(error, Reason(reasons::kFolderNotPlain, reached), EINVAL);
      return {};
    }
    const std::string native = WideToUtf8(part);
    if (missing == Missing::kCreate) {
      // EEXIST passes, because the folder may already exist or a file or link may hold the name,
      // which the openat below then rejects.
      if (::mkdirat(at.Get(), native.c_str(), 0777) == 0) {
        if (created_) created_->Note(WideToUtf8(reached));
      } else if (errno != EEXIST) {
        SystemError<reasons::kFolderCannotCreate>(error, reached);
        return {};
      }
    }
    UniqueFd next(::openat(at.Get(), native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      // A link fails with ELOOP (or ENOTDIR): say what it is, not just the errno.
      struct stat st {};
      if (::fstatat(at.Get(), native.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        Refuse(error, Reason(reasons::kSymbolicLinkOnTheWay, reached), ELOOP);
      } else {
        SystemError<reasons::kFolderCannotOpen>(error, reached);
      }
      return {};
    }
    at = std::move(next);
  }
  return at;
}

ConfinedFolder::Parent ConfinedFolder::OpenParent(std::u16string_view name, std::string& error) const {
  const auto [folder, leaf] = SplitLast(name);
  Parent parent;
  if (!IsPlainName(leaf)) {
    Refuse(error, Reason(reasons::kFileNoNameIn, ConfinedTarget{path_, std::u16string(name)}.Path()), EINVAL);
    return parent;
  }
  parent.folder = OpenBeneath(folder, error, Missing::kFail);
  parent.leaf = WideToUtf8(leaf);
  return parent;
}

ConfinedFolder::Removal ConfinedFolder::RemoveBeneath(std::u16string_view name, std::string& error) const {
  const Parent parent = OpenParent(name, error);
  if (!parent.folder) {
    // A missing folder, or a file in place of one, means the name cannot exist there; ELOOP means
    // a link lies on the way.
    if (errno == ENOENT || errno == ENOTDIR) return Removal::kAbsent;
    return errno == ELOOP ? Removal::kBeyondLink : Removal::kFailed;
  }
  // unlinkat without AT_REMOVEDIR does not remove a folder; Linux reports EISDIR, which gets its
  // own reason below.
  if (::unlinkat(parent.folder.Get(), parent.leaf.c_str(), 0) == 0) return Removal::kRemoved;
  if (errno == ENOENT) return Removal::kAbsent;
  const std::u16string shown = ConfinedTarget{path_, std::u16string(name)}.Path();
  if (errno == EISDIR) {
    error = Reason(reasons::kFileCannotRemoveFolder, shown);
  } else {
    SystemError<reasons::kFileCannotRemove>(error, shown);
  }
  return Removal::kFailed;
}

ConfinedOutputFile::~ConfinedOutputFile() {
  // An empty tempName_ means never created, already renamed, or no longer holding this file;
  // nothing is removed then.
  if (!tempName_.empty() && folder_) ::unlinkat(folder_.Get(), tempName_.c_str(), 0);
}

bool ConfinedOutputFile::Create(const ConfinedFolder& root, const ConfinedTarget& target, std::string& error) {
  const auto [folder, leaf] = SplitLast(target.name);
  shownPath_ = target.Path();
  if (!IsPlainName(leaf)) {
    error = Reason(reasons::kFileNoNameIn, shownPath_);
    return false;
  }
  folder_ = root.OpenBeneath(folder, error);
  if (!folder_) return false;
  finalName_ = WideToUtf8(leaf);
  // The mark on a description of its own, read-only: it outlives the writer's.
  tempName_ = CreateMarkedBeside(folder_.Get(), finalName_, O_RDWR | O_NOFOLLOW, 0666, file_, &mark_);
  if (tempName_.empty()) return SystemError<reasons::kTempCannotCreate>(error, shownPath_);
  return true;
}

bool ConfinedOutputFile::LockReplaced(std::string& error) {
  // Only a regular file reached without following a link is locked; nothing at the name, or
  // anything else there, lets the replacement go ahead unlocked.
  UniqueFd old = OpenRegularFileAt(folder_.Get(), finalName_, O_RDONLY | O_NOFOLLOW);
  if (!old) return true;
  if (::flock(old.Get(), LOCK_EX | LOCK_NB) != 0) {
    // EWOULDBLOCK means another opener holds the lock, reported as the file being in use rather
    // than as a system failure.
    if (errno == EWOULDBLOCK) return Refuse(error, Reason(reasons::kFileInUse, shownPath_), errno);
    return SystemError<reasons::kFileCannotLock>(error, shownPath_);
  }
  replacedLock_ = std::move(old);
  return true;
}

std::u16string ConfinedOutputFile::StreamPath() const { return DescriptorPath(file_.Get()); }

bool ConfinedOutputFile::Commit(std::string& error, Durability durability) {
  if (!file_) {
    error = Reason(reasons::kNothingToPutInPlace);
    return false;
  }
  struct stat old {};
  // Owner and mode are copied only from a regular file at the name; a link or nothing leaves the
  // temporary file's own.
  if (::fstatat(folder_.Get(), finalName_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    // The old file's owner where this process may give it, and its
    // permission bits, as the safe replacement gives them.
    [[maybe_unused]] const int ignored = ::fchown(file_.Get(), old.st_uid, old.st_gid);
    if (::fchmod(file_.Get(), ReplacementMode(old.st_mode)) != 0) {
      return SystemError<reasons::kTempCannotSetMode>(error, shownPath_);
    }
  }
  if (durability == Durability::kSynced && ::fsync(file_.Get()) != 0) {
    return SystemError<reasons::kFileCannotWriteToDisk>(error, shownPath_);
  }
  const std::optional<FileIdentity> written = IdentityOfOpenFile(file_.Get());
  // close can report a deferred write error, so its result counts; Release empties file_ whatever
  // close returns.
  if (::close(file_.Release()) != 0) return SystemError<reasons::kFileCannotWrite>(error, shownPath_);
  const bool placed = PlaceUnlessProtected(folder_.Get(), finalName_, shownPath_, error, [&] {
    // Whoever may write the folder may have put something else at the
    // temporary name meanwhile (a link to a file of ours, say): that is not
    // moved to the name, and not removed either, as it is not ours.
    if (IdentityOfEntryAt(folder_.Get(), tempName_) != written) {
      tempName_.clear();
      return Refuse(error, Reason(reasons::kTempReplaced, shownPath_), EEXIST);
    }
    if (::renameat(folder_.Get(), tempName_.c_str(), folder_.Get(), finalName_.c_str()) == 0) return true;
    return SystemError<reasons::kCannotPutInPlace>(error, shownPath_);
  });
  if (!placed) return false;
  // The rename consumed the temporary name, so the destructor must not unlink it.
  tempName_.clear();
  // With kSynced the folder is synced after the rename so the new entry reaches the disk; if that
  // fails, the file stays in place and false is returned.
  return durability == Durability::kAsWritten || SyncFolder(folder_.Get(), shownPath_, error);
}
