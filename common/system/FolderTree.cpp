/*
 * Removes and lists folder trees with descriptor-relative calls (openat, fstatat, unlinkat), so
 * each step acts on a folder that is already open rather than on a full path resolved again.
 * RemoveFolderTree checks the path, opens the top folder without following links and hands it to
 * RemoveContents. RemoveContents recurses depth-first: it unlinks everything that is not a folder,
 * empties each subfolder before removing it, and keeps only the first errno. ListFilesRecursive
 * drives a Lister, which reads, filters and sorts one folder's entries and recurses into matching
 * subfolders. The Lister records device/inode pairs in visited_ so that each folder is read once.
 * Both walks stop descending at kMaxFolderDepth.
 */
#include "common/system/FolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "common/path/PathSplit.h"
#include "common/system/NativePath.h"
#include "common/system/UniqueFd.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/TextTrim.h"

namespace {

// Lets unique_ptr close a DIR with closedir, which also closes the descriptor underneath it.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Opens a folder for reading its entries; the DIR owns fd from then on.
DirPtr OpenDir(UniqueFd fd) {
  if (!fd) return nullptr;
  DIR* dir = ::fdopendir(fd.Get());
  if (!dir) return nullptr;
  // Reached only after fdopendir has succeeded. A failed fdopendir leaves the descriptor with fd.
  fd.Release();
  return DirPtr(dir);
}

// True only for "." and "..". For example, ".." gives name[1] == '.' and name[2] == 0, while ".a"
// and "..x" both give false.
bool IsDotOrDotDot(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// Removes everything inside a folder. Keeps the first failure in firstError.
void RemoveContents(DIR* dir, dev_t device, int depth, int& firstError) {
  // Only the first error is kept. Later failures are dropped, but the walk goes on.
  const auto fail = [&](int error) {
    if (firstError == 0) firstError = error;
  };
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (IsDotOrDotDot(name)) continue;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW stats a link itself, so the link is unlinked as a non-folder below.
    // ENOENT is ignored because an entry can vanish between readdir and the stat.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) fail(errno);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) fail(errno);
      continue;
    }
    // A folder on another device, such as a mount point, is not entered. Recording EXDEV leaves it
    // in place, so the final rmdir of the top folder fails.
    if (st.st_dev != device) {
      fail(EXDEV);
      continue;
    }
    // The top folder's contents are read at depth 1. A folder read at depth 256 is the deepest one
    // emptied, and its subfolders are kept and reported as ELOOP.
    if (depth >= kMaxFolderDepth) {
      fail(ELOOP);
      continue;
    }
    // O_NOFOLLOW: a folder swapped for a link meanwhile is not entered.
    const DirPtr child = OpenDir(UniqueFd(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
    if (!child) {
      fail(errno);
      continue;
    }
    // A folder must be empty before AT_REMOVEDIR can remove it, so the recursion comes first.
    RemoveContents(child.get(), device, depth + 1, firstError);
    if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) fail(errno);
  }
}

// A lone "/" is kept so that the root is still recognised by RemoveFolderTree. For example, "a//"
// becomes "a" and "//" becomes "/".
std::u16string WithoutTrailingSlashes(std::u16string path) {
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  return path;
}

// The defaulted <=> compares device first, then inode, which gives std::set its ordering.
struct FolderId {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FolderId&) const = default;
};

// name is used for sorting and for output; native holds the bytes from readdir, which the fstatat
// and openat calls use.
struct Entry {
  std::u16string name;
  std::string native;
};

class Lister {
 public:
  Lister(std::u16string_view pattern, std::vector<std::u16string>& out)
      : pattern_(NativePath(pattern)), out_(out) {}

  // Lists one folder; false when it holds nothing that matches.
  bool List(UniqueFd fd, const std::u16string& prefix, int depth) {
    struct stat st {};
    // The insert fails for a folder that was already listed, for example one reached again through
    // a link cycle, and the call then returns false.
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !visited_.insert({st.st_dev, st.st_ino}).second) return false;
    const DirPtr dir = OpenDir(std::move(fd));
    if (!dir) return false;
    const std::vector<Entry> entries = MatchingEntries(dir.get());
    const int dirFd = ::dirfd(dir.get());
    for (const Entry& entry : entries) {
      std::u16string relative = prefix;
      AddBackslash(relative) += entry.name;
      // Flags of 0 follow links, so a link to a folder is entered. A dangling link fails the stat
      // and is listed as a file.
      if (::fstatat(dirFd, entry.native.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
        // A folder past the depth limit is neither entered nor listed.
        if (depth < kMaxFolderDepth)
          List(UniqueFd(::openat(dirFd, entry.native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), relative,
               depth + 1);
        continue;
      }
      out_.push_back(std::move(relative));
    }
    // Only this folder's matches count. A matching subfolder counts even when nothing in it is
    // listed.
    return !entries.empty();
  }

 private:
  std::vector<Entry> MatchingEntries(DIR* dir) const {
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(dir)) {
      if (IsDotOrDotDot(entry->d_name)) continue;
      // FNM_CASEFOLD ignores case and FNM_NOESCAPE makes '\' an ordinary character. A single name
      // never contains '/', so a pattern holding one never matches.
      if (::fnmatch(pattern_.c_str(), entry->d_name, FNM_NOESCAPE | FNM_CASEFOLD) != 0) continue;
      entries.push_back({Utf8ToWide(entry->d_name), entry->d_name});
    }
    // Entries are ordered without regard to case, and ties are broken by code unit, so "A.ZIP"
    // (0x41) comes before "a.zip" (0x61) whatever order readdir gives.
    std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
      if (NoCaseLessW()(a.name, b.name)) return true;
      if (NoCaseLessW()(b.name, a.name)) return false;
      return a.name < b.name;
    });
    return entries;
  }

  std::string pattern_;
  std::vector<std::u16string>& out_;
  std::set<FolderId> visited_;
};

}  // namespace

bool RemoveFolderTree(std::u16string_view path) {
  std::u16string trimmed(path);
  // The path is trimmed of white space, then of trailing '/', and then converted.
  const std::string native = NativePath(WithoutTrailingSlashes(TrimW(trimmed)));
  // With no '/' in the path, rfind gives npos and npos + 1 wraps to 0, so the whole path is the
  // last component. For example, "real/." gives ".".
  const std::string_view last = std::string_view(native).substr(native.rfind('/') + 1);
  if (native == "/" || last == "." || last == "..") {
    errno = EPERM;
    return false;
  }
  struct stat st {};
  // lstat does not follow links, so a link to a folder fails the check below with ENOTDIR.
  if (::lstat(native.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  // O_NOFOLLOW also refuses a folder that was replaced by a link after the lstat.
  const DirPtr dir = OpenDir(UniqueFd(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
  if (!dir) return false;
  int firstError = 0;
  // Every subfolder must share the device of the top folder. The top folder's contents are read at
  // depth 1.
  RemoveContents(dir.get(), st.st_dev, 1, firstError);
  // The rmdir decides the result. When something inside remains, errno reports the first recorded
  // failure instead of rmdir's own error.
  if (::rmdir(native.c_str()) == 0) return true;
  if (firstError != 0) errno = firstError;
  return false;
}

bool ListFilesRecursive(std::u16string_view folder, std::u16string_view pattern, std::vector<std::u16string>& out,
                        std::u16string_view prefix) {
  const std::string native = NativePath(folder);
  Lister lister(pattern, out);
  return lister.List(UniqueFd(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), std::u16string(prefix), 1);
}
