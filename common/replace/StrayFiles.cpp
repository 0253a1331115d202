#include "common/replace/StrayFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "common/system/RegularFile.h"
#include "common/system/UniqueFd.h"

namespace {

constexpr size_t kMaxNameBytes = 255;
// One byte that no file reaches: the mark never meets a lock on the content.
constexpr off_t kMarkOffset = off_t{1} << 62;

struct flock MarkRange(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = kMarkOffset;
  range.l_len = 1;
  return range;
}

// Whether a record lock (POSIX or open-file-description, of any process,
// this one included, but not fd's own) covers any byte of range, as seen
// from fd. When the question cannot be asked, the file counts as locked.
bool RecordLocked(int fd, struct flock range) {
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0) return true;
  return range.l_type != F_UNLCK;
}

// Whether this program has the file open on a descriptor other than fd.
bool OpenHere(int fd, const struct stat& file) {
  DIR* dir = ::opendir("/proc/self/fd");
  // When the question cannot be asked, the file counts as open.
  if (!dir) return true;
  bool open = false;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const int other = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || other == fd || other == own) continue;
    struct stat st {};
    if (::fstat(other, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) {
      open = true;
      break;
    }
  }
  ::closedir(dir);
  return open;
}

// Whether anyone may still be using the file open as fd (status file): it
// is locked in any way, or open in this program. A free file stays locked
// by fd, so that no other instance of the program opens it meanwhile.
bool InUse(int fd, const struct stat& file) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (RecordLocked(fd, whole)) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return true;
  return OpenHere(fd, file);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool IsRandomPart(std::string_view text) {
  if (text.size() != kRandomNameLength) return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The part of a replacement's file name that names its target (".<name>."),
// or an empty view when the name is none of theirs.
std::string_view TargetPart(std::string_view name, bool& backup) {
  constexpr size_t kSuffix = 4;
  if (name.size() < 2 + kRandomNameLength + kSuffix) return {};
  const std::string_view suffix = name.substr(name.size() - kSuffix);
  backup = suffix == ".bak";
  if (suffix != ".tmp" && !backup) return {};
  const size_t random = name.size() - kSuffix - kRandomNameLength;
  if (!IsRandomPart(name.substr(random, kRandomNameLength))) return {};
  return name.substr(0, random);
}

}  // namespace

bool MarkInUse(int fd) {
  struct flock mark = MarkRange(F_RDLCK);
  return ::fcntl(fd, F_OFD_SETLK, &mark) == 0;
}

bool RemoveUnlessInUse(int folder, const char* name, std::span<const struct stat> secondNameOf) {
  struct stat st {};
  const UniqueFd fd = OpenRegularFileAt(folder, name, O_RDONLY | O_NOFOLLOW, nullptr, &st);
  if (!fd || IsMarkedElsewhere(fd.Get())) return false;
  const bool secondName =
      std::any_of(secondNameOf.begin(), secondNameOf.end(), [&](const struct stat& file) { return SameFile(st, file); });
  if (!secondName && InUse(fd.Get(), st)) return false;
  // Only the file examined: not one that took its name meanwhile.
  struct stat now {};
  if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, st)) return false;
  return ::unlinkat(folder, name, 0) == 0;
}

bool IsMarkedElsewhere(int fd) { return RecordLocked(fd, MarkRange(F_WRLCK)); }

std::string NameBeside(const std::string& target, std::string_view suffix, std::string& folder) {
  const size_t slash = target.rfind('/');
  folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // Keep room for the leading '.' and ".<random><suffix>".
  const size_t room = kMaxNameBytes - 2 - kRandomNameLength - suffix.size();
  if (name.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  // Hidden, so that file lists do not show a replacement under way.
  return "." + name;
}

void RemoveStrayFiles(const std::string& target) {
  std::string folder;
  NameBeside(target, ".tmp", folder);
  const UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) RemoveStrayFilesIn(fd.Get(), {target.substr(folder.size())});
}

void RemoveStrayFilesIn(int folder, const std::vector<std::string>& names) {
  // The names the replacements of each file begin with, and the files.
  std::unordered_map<std::string, std::vector<std::string_view>> targets;
  for (const std::string& name : names) {
    std::string none;
    targets[NameBeside(name, ".tmp", none) + "."].push_back(name);
  }
  const auto existing = [&](const std::vector<std::string_view>& files) {
    std::vector<struct stat> found;
    for (const std::string_view name : files) {
      struct stat st {};
      if (::fstatat(folder, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) found.push_back(st);
    }
    return found;
  };
  // A description of its own: folder's reading position stays as it is.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!dir) {
    if (listed >= 0) ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    bool backup = false;
    const auto found = targets.find(std::string(TargetPart(entry->d_name, backup)));
    if (found == targets.end()) continue;
    if (!backup) {
      RemoveUnlessInUse(folder, entry->d_name);
      continue;
    }
    const std::vector<struct stat> files = existing(found->second);
    if (!files.empty()) RemoveUnlessInUse(folder, entry->d_name, files);
  }
  ::closedir(dir);
}
