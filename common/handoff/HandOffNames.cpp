/*
 * Works out where a hand-off's file and FIFO live, and vets the id and the "Movra" folder before
 * any path is returned. GetHandOffPaths checks the id, finds the runtime folder, then has
 * CheckFolder create or inspect the folder through a descriptor. errno and the reason string carry
 * each failure to the caller.
 */
#include "common/handoff/HandOffNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/http/TickCount.h"
#include "common/system/RuntimeFolder.h"
#include "common/system/UniqueFd.h"
#include "common/text/NumberText.h"
#include "common/text/Utf.h"

namespace {

constexpr size_t kMaxFileName = 255;

// Keeps the reason and leaves errno at error (0: as the failing call left it).
bool Fail(std::string& why, std::string reason, int error = 0) {
  if (error != 0) errno = error;
  // errno is saved after it is set and restored after the reason is stored, since the string work
  // could change it.
  const int kept = errno;
  why = std::move(reason);
  errno = kept;
  return false;
}

// The "Movra" folder, made when asked and always checked through a
// descriptor that was opened without following a symbolic link.
bool CheckFolder(const std::string& path, HandOffFolderUse use, std::string& why) {
  // EEXIST is accepted: the folder is checked below however it came to exist.
  if (use == HandOffFolderUse::kCreate && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return Fail(why, "cannot create " + path + ": " + std::strerror(errno));
  // O_NOFOLLOW makes a symbolic link fail to open. The checks below use this descriptor, so they
  // apply to the very object that was opened.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // A reader that finds no folder finds no objects in it either.
  if (!fd && errno == ENOENT && use == HandOffFolderUse::kExisting) return true;
  if (!fd) return Fail(why, "cannot open the folder " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Fail(why, "cannot examine " + path + ": " + std::strerror(errno));
  if (st.st_uid != ::geteuid()) return Fail(why, path + " belongs to another user", EACCES);
  // No group or other bits means the folder is already private: mode 0700 passes here, while 0755
  // goes on below.
  if ((st.st_mode & 077) == 0) return true;
  if (use == HandOffFolderUse::kExisting) return Fail(why, path + " is open to other users", EACCES);
  // Only the writer reaches this point, and only for a folder that the uid check showed is ours.
  if (::fchmod(fd.Get(), 0700) != 0) return Fail(why, "cannot make " + path + " private: " + std::strerror(errno));
  return true;
}

}  // namespace

bool GetHandOffPaths(std::u16string_view id, HandOffFolderUse use, HandOffPaths& out, std::string& why) {
  const std::string name = WideToUtf8(id);
  if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return Fail(why, "the hand-off id \"" + name + "\" cannot be part of a file name", EINVAL);
  // The longer of the two names, "Event:" plus the id, must fit in 255 bytes: a 249-byte id gives
  // 255 and passes, while a 250-byte id fails.
  if (name.size() + std::strlen("Event:") > kMaxFileName) return Fail(why, "the hand-off id is too long", EINVAL);
  // Cleared so that a runtime-folder failure that sets no errno is reported as EACCES.
  errno = 0;
  const std::u16string runtime = GetRuntimeFolder(&why);
  if (runtime.empty()) {
    if (errno == 0) errno = EACCES;
    return false;
  }
  const std::string folder = WideToUtf8(runtime) + "Movra";
  if (!CheckFolder(folder, use, why)) return false;
  out.file = folder + "/File:" + name;
  out.event = folder + "/Event:" + name;
  return true;
}

// Only the low 32 bits of the millisecond count are kept, so the id repeats about every 49.7 days.
std::u16string NewHandOffId() { return UIntToWString(static_cast<uint32_t>(TickCountMs())); }
