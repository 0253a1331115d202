/*
 * Finds the running program's file by reading the /proc/self/exe link, and converts that path, or
 * its folder, to UTF-16.
 */
#include "common/system/AppPath.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "common/system/NativePath.h"

namespace {

constexpr std::string_view kDeletedMark = " (deleted)";

std::string ProgramFile() {
  std::error_code error;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
  if (error) return {};
  struct stat st {};
  // Strips the mark only when no file exists under the marked name, so a file really named with
  // that suffix keeps it.
  if (path.ends_with(kDeletedMark) && ::lstat(path.c_str(), &st) != 0) path.resize(path.size() - kDeletedMark.size());
  return path;
}

}  // namespace

std::u16string GetAppFilePath() { return Utf8ToWide(ProgramFile()); }

std::u16string GetAppFolder() { return Utf8ToWide(NativeFolderOf(ProgramFile())); }
