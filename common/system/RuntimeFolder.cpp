/*
 * Chooses the runtime folder. XDG_RUNTIME_DIR is accepted only when lstat shows a private folder
 * of ours. Otherwise the per-user folder under /tmp is made or reused, and checked through a
 * descriptor opened with O_NOFOLLOW, so the owner and mode checks apply to the very folder that
 * was opened. Failures become readable reasons through WhyNotOpened.
 */
#include "common/system/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/system/UniqueFd.h"
#include "common/text/TextFormat.h"
#include "common/text/Utf.h"

namespace {

bool IsPrivateFolder(const struct stat& st) {
  // Private means a folder owned by the effective user, with no permission bits at all for group
  // or others.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::u16string Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return {};
}

std::string BelongsToAnother(const std::string& path, uid_t owner) {
  return path + " belongs to another user (uid " + std::to_string(owner) + ")";
}

// Why the folder at path does not open (error: the open's errno): someone
// else's folder usually cannot be entered, and is named as such.
std::string WhyNotOpened(const std::string& path, int error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    const std::string owner =
        st.st_uid == ::geteuid() ? "" : " made by another user (uid " + std::to_string(st.st_uid) + ")";
    if (S_ISLNK(st.st_mode)) return path + " is a symbolic link" + owner;
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder" + owner;
    if (st.st_uid != ::geteuid()) return BelongsToAnother(path, st.st_uid);
  }
  return "cannot open the folder " + path + ": " + std::strerror(error);
}

// /tmp/movra-<uid>, made or checked without following a symbolic link.
std::u16string FallbackFolder(std::string* why) {
  const std::string path = "/tmp/movra-" + std::to_string(::geteuid());
  // EEXIST is accepted: the name may be left from an earlier run, or be something else, which the
  // open below then rejects.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return Fail(why, "cannot create " + path + ": " + std::strerror(errno));
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // O_NOFOLLOW makes a symbolic link at the path fail the open, and WhyNotOpened then names it as
  // a link.
  if (!fd) return Fail(why, WhyNotOpened(path, errno));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Fail(why, "cannot examine " + path + ": " + std::strerror(errno));
  if (st.st_uid != ::geteuid()) return Fail(why, BelongsToAnother(path, st.st_uid));
  // A folder that is ours but open to others is tightened, for example from 0755 to 0700; one
  // owned by another user was refused just above.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.Get(), 0700) != 0)
    return Fail(why, "cannot make " + path + " private: " + std::strerror(errno));
  return Utf8ToWide(path + "/");
}

}  // namespace

std::u16string GetRuntimeFolder(std::string* why) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // lstat does not follow a link, so a link named by the variable is not taken. Any unmet
  // condition falls back quietly, without a reason.
  if (xdg && xdg[0] == '/' && ::lstat(xdg, &st) == 0 && IsPrivateFolder(st)) {
    std::string path = xdg;
    if (path.back() != '/') path += '/';
    return Utf8ToWide(path);
  }
  return FallbackFolder(why);
}

std::u16string RuntimeFolderMessage(std::string_view why) {
  // why appears twice, once in each language.
  return MakeFormatStringW(
      "错误：无法使用运行时文件夹：{}\r\n\r\nError: The runtime folder cannot be used: {}\r\n"
      "Set XDG_RUNTIME_DIR to a folder of your own that only you may enter.",
      why, why);
}
