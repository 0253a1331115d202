#include "common/replace/StrayFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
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

bool RemoveUnlessMarked(int folder, const char* name) {
  const UniqueFd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || IsMarkedElsewhere(fd.Get())) return false;
  return ::unlinkat(folder, name, 0) == 0;
}

bool IsMarkedElsewhere(int fd) {
  struct flock probe = MarkRange(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;
  return probe.l_type != F_UNLCK;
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
  const auto anyExists = [&](const std::vector<std::string_view>& files) {
    struct stat st {};
    return std::any_of(files.begin(), files.end(), [&](std::string_view name) {
      return ::fstatat(folder, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    });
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
    if (found != targets.end() && (!backup || anyExists(found->second))) RemoveUnlessMarked(folder, entry->d_name);
  }
  ::closedir(dir);
}
