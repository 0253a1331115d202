/*
 * Turns stat results into device and inode pairs, following links or not depending on the call, so
 * that callers can compare files by identity rather than by name.
 */
#include "common/system/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "common/system/NativePath.h"

namespace {

// Any nonzero result from the stat family gives no identity.
std::optional<FileIdentity> Of(int result, const struct stat& st) {
  if (result != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace

std::optional<FileIdentity> IdentityOfFile(std::u16string_view path) {
  struct stat st {};
  return Of(::stat(NativePath(path).c_str(), &st), st);
}

std::optional<FileIdentity> IdentityOfEntry(std::u16string_view path) {
  struct stat st {};
  return Of(::lstat(NativePath(path).c_str(), &st), st);
}

std::optional<FileIdentity> IdentityOfEntryAt(int folder, const std::string& name) {
  struct stat st {};
  return Of(::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW), st);
}

std::optional<FileIdentity> IdentityOfOpenFile(int fd) {
  struct stat st {};
  return Of(::fstat(fd, &st), st);
}

bool IsSameFile(std::u16string_view a, std::u16string_view b) {
  const std::optional<FileIdentity> first = IdentityOfFile(a);
  // The first path must exist, so two missing paths never count as the same file, since `nullopt
  // == nullopt` is never reached.
  return first && IdentityOfFile(b) == first;
}
