/*
 * Implements the text-only path splitters. Each finds a separator ('/' or '\') or a dot by its
 * position, then trims the string in place with erase or resize and returns the same reference.
 * NameStart is shared so that GetPathName, GetPathExt and GetPathPureName agree on where the last
 * component begins.
 */
#include "common/path/PathSplit.h"

#include "common/text/TextReplace.h"

namespace {

constexpr size_t npos = std::u16string::npos;

size_t LastSeparator(std::u16string_view path) { return path.find_last_of(u"/\\"); }

// Start of the last path component.
size_t NameStart(std::u16string_view path) {
  const size_t sep = LastSeparator(path);
  // For "a/b\c" the last separator is at 3, so the name starts at 4; with no separator the whole
  // path counts as the name.
  return sep == npos ? 0 : sep + 1;
}

}  // namespace

std::u16string& AddBackslash(std::u16string& path) {
  if (!path.empty() && !IsPathSeparator(path.back())) path += u'/';
  return path;
}

std::u16string& RemoveBackslash(std::u16string& path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
  return path;
}

std::u16string& GetPathName(std::u16string& path) {
  path.erase(0, NameStart(path));
  return path;
}

std::u16string& GetPathFolder(std::u16string& path) {
  const size_t sep = LastSeparator(path);
  if (sep != npos) path.resize(sep + 1);
  return path;
}

std::u16string& GetPathRoot(std::u16string& path) {
  const size_t sep = path.find_first_of(u"/\\");
  path.resize(sep == npos ? 0 : sep + 1);
  return path;
}

std::u16string& GetPathExt(std::u16string& path) {
  const size_t dot = path.find_last_of(u'.');
  // A dot before the name's start lies in a folder: "a.dir/file" has its dot at 1 and its name
  // starting at 6, so the result is empty.
  if (dot == npos || dot < NameStart(path)) {
    path.clear();
    return path;
  }
  path.erase(0, dot + 1);
  return path;
}

std::u16string& GetPathPureName(std::u16string& path) {
  GetPathName(path);
  const size_t dot = path.find_last_of(u'.');
  if (dot != npos) path.resize(dot);
  return path;
}

std::u16string& ToNativeSeparators(std::u16string& path) { return ReplaceCharW(path, u'\\', u'/'); }
