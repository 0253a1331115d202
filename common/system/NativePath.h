#pragma once

#include <string>
#include <string_view>

#include "common/text/Utf.h"

// The file functions of this folder take native paths: '/' is the only
// separator. Text that came in the Windows form is turned native first
// (ToNativeSeparators in common/path/PathSplit.h).

// The UTF-8 form of a path, as the system calls take it.
inline std::string NativePath(std::u16string_view path) { return WideToUtf8(path); }

// The folder part up to and including the last '/'; empty for a bare name,
// which lies in the current folder.
inline std::string_view NativeFolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// path with a '/' at its end, unless it is empty or has one.
inline std::string WithTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}
