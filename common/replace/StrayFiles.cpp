#include "common/replace/StrayFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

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
// this one included) covers any byte of range, as seen from fd.
bool RecordLocked(int fd, struct flock range) {
  // When the question cannot be asked, the file counts as in use.
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0) return true;
  return range.l_type != F_UNLCK;
}

bool IsMarked(int fd) { return RecordLocked(fd, MarkRange(F_WRLCK)); }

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

bool IsRandomPart(std::string_view text) {
  if (text.size() != kRandomNameLength) return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The names in folder that a replacement of a file whose names begin with
// prefix may have made.
std::vector<std::string> Candidates(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() != prefix.size() + kRandomNameLength + 4 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view suffix = name.substr(name.size() - 4);
    if (suffix != ".tmp" && suffix != ".bak") continue;
    if (IsRandomPart(name.substr(prefix.size(), kRandomNameLength))) names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace

bool MarkInUse(int fd) {
  struct flock mark = MarkRange(F_RDLCK);
  return ::fcntl(fd, F_OFD_SETLK, &mark) == 0;
}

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
  const std::string prefix = NameBeside(target, ".tmp", folder) + ".";
  struct stat targetStat {};
  const bool targetExists = ::lstat(target.c_str(), &targetStat) == 0;
  for (const std::string& name : Candidates(folder, prefix)) {
    const bool backup = name.compare(name.size() - 4, 4, ".bak") == 0;
    if (backup && !targetExists) continue;
    const std::string path = folder + name;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || IsMarked(fd.Get())) continue;
    const bool secondName = backup && st.st_dev == targetStat.st_dev && st.st_ino == targetStat.st_ino;
    if (!secondName && InUse(fd.Get(), st)) continue;
    // Only the file examined: not one that took its name meanwhile.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) continue;
    ::unlink(path.c_str());
  }
}
