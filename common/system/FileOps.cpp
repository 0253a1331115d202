/*
 * Implements the file probes and changes declared in FileOps.h with POSIX calls, passing errno
 * back to callers. Folder chains are created one component at a time. A file that cannot be
 * removed may be renamed aside. Write probes create a file exclusively and remove it again.
 */
#include "common/system/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/stream/KaFileStreams.h"
#include "common/system/NativePath.h"
#include "common/system/TempFilePath.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `created` gets each folder whose mkdir succeeded, in order from the outermost.
bool CreateFolderChainNative(std::string path, std::vector<std::string>* created = nullptr) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // The trailing slash makes the loop below reach the last component as well.
  path = WithTrailingSlash(std::move(path));
  if (IsFolder(path)) return true;
  int firstError = 0;
  // Starting at 1 skips the root's slash, so no attempt is made to create "".
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    // Doubled slashes would give the same prefix twice, so they are skipped.
    if (path[slash - 1] == '/') continue;
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0777) == 0) {
      if (created) created->push_back(folder);
    } else if (errno != EEXIST && firstError == 0) {
      firstError = errno;
    }
  }
  if (IsFolder(path)) return true;
  // When every mkdir succeeded or found an entry, but the result is still not a folder, something
  // in the way is a file, hence ENOTDIR.
  errno = firstError != 0 ? firstError : ENOTDIR;
  return false;
}

bool MoveAside(std::u16string_view path, const std::string& native) {
  // Saves the unlink error so it can be reported when no aside name can be obtained.
  const int deleteError = errno;
  const std::u16string aside = GetTempFileInFolder(path, TempFileIn::kFolderOfPath);
  if (aside.empty()) {
    errno = deleteError;
    return false;
  }
  const std::string asideNative = NativePath(aside);
  if (::rename(native.c_str(), asideNative.c_str()) == 0) return true;
  const int moveError = errno;
  ::unlink(asideNative.c_str());
  errno = moveError;
  return false;
}

}  // namespace

bool DeleteFileForced(std::u16string_view path, IfUndeletable fallback) {
  const std::string native = NativePath(path);
  if (::unlink(native.c_str()) == 0) return true;
  const int deleteError = errno;
  struct stat st {};
  // A path that is already gone counts as deleted. Any other lstat error leaves `st` zeroed, so it
  // is not treated as a folder.
  if (::lstat(native.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
  errno = deleteError;
  if (fallback == IfUndeletable::kFail || S_ISDIR(st.st_mode)) return false;
  return MoveAside(path, native);
}

bool PathExists(std::u16string_view path) {
  struct stat st {};
  return ::stat(NativePath(path).c_str(), &st) == 0;
}

bool GetFileSizeByFind(std::u16string_view path, uint32_t& size) {
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    size = 0;
    return true;
  }
  // Sizes above 32 bits are refused rather than truncated.
  if (st.st_size > off_t{UINT32_MAX}) {
    errno = EOVERFLOW;
    return false;
  }
  size = static_cast<uint32_t>(st.st_size);
  return true;
}

bool CreateFolderChain(std::u16string_view path) { return CreateFolderChainNative(NativePath(path)); }

bool CreateFolderChainNoting(std::u16string_view path, std::vector<std::string>& created) {
  return CreateFolderChainNative(NativePath(path), &created);
}

bool CreateParentFolder(std::u16string_view filePath) {
  const std::string native = NativePath(filePath);
  const std::string_view folder = NativeFolderOf(native);
  // A bare name has an empty folder, and that counts as success.
  return folder.empty() || CreateFolderChainNative(std::string(folder));
}

bool IsFolderWritable(std::u16string_view folder) {
  if (folder.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::u16string probe = GetTempFileInFolder(folder, TempFileIn::kPathItself);
  if (probe.empty()) return false;
  ::unlink(NativePath(probe).c_str());
  return true;
}

bool IsFileWritable(std::u16string_view path) {
  const std::string native = NativePath(path);
  // O_EXCL ensures an existing file is never truncated. Only a file this call made itself is
  // removed.
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(native.c_str());
    return true;
  }
  if (errno != EEXIST) return false;
  // An existing file counts as writable when it opens with read and write sharing.
  KaFileStream file(std::u16string(path), kStreamShareRead | kStreamShareWrite);
  return file.Open();
}
