/*
 * Creates new, empty temporary files and returns their paths. CreateIn makes every file, and the
 * public functions only choose its folder: the system's temporary folder, the folder of a given
 * path, or the path itself.
 */
#include "common/system/TempFilePath.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/system/NativePath.h"

namespace {

constexpr char kNamePattern[] = "zan-XXXXXX.tmp";
constexpr int kSuffixLength = 4;  // ".tmp"

std::u16string CreateIn(const std::string& folder) {
  std::string path = folder + kNamePattern;
  // mkostemps fills in the six X's and keeps the last kSuffixLength characters (".tmp") fixed. It
  // creates the file exclusively, and O_CLOEXEC keeps the descriptor from leaking into exec'd
  // children.
  const int fd = ::mkostemps(path.data(), kSuffixLength, O_CLOEXEC);
  // On failure mkostemps has set errno, which is the failure report that callers read.
  if (fd < 0) return {};
  ::close(fd);
  return Utf8ToWide(path);
}

}  // namespace

std::u16string GetTempFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) {
    // temp_directory_path reports through error_code, so the code is copied into errno to keep the
    // same convention as CreateIn.
    errno = error.value();
    return {};
  }
  return Utf8ToWide(WithTrailingSlash(folder.string()));
}

std::u16string GetTempFilePath() {
  const std::u16string folder = GetTempFolder();
  // An empty folder means GetTempFolder failed with errno already set, so that empty text is
  // passed through.
  return folder.empty() ? folder : CreateIn(NativePath(folder));
}

std::u16string GetTempFileInFolder(std::u16string_view path, TempFileIn where) {
  if (path.empty()) return GetTempFilePath();
  const std::string native = NativePath(path);
  if (where == TempFileIn::kPathItself) return CreateIn(WithTrailingSlash(native));
  return CreateIn(std::string(NativeFolderOf(native)));
}
