#pragma once

#include <string>
#include <string_view>

// Splitting path text into folder, name and extension.
//
// These functions work on text only; they never touch the file system. Both
// '/' and '\' count as separators, because paths reach us from the page, from
// manifests, list files and entry names in the Windows form as well as in
// ours. Where a separator is added it is '/'.
//
// The functions that take a string by reference change it in place and
// return it.

inline bool IsPathSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Appends '/' unless the path is empty or already ends with a separator
// (the names are those the page's path functions are known by).
std::u16string& AddBackslash(std::u16string& path);
// Removes every trailing separator, but never the first character, so "/"
// stays the root folder.
std::u16string& RemoveBackslash(std::u16string& path);
// The part after the last separator; the whole path when it has none.
std::u16string& GetPathName(std::u16string& path);
// The part up to and including the last separator; unchanged when there is
// none (the file functions, which take native paths, see a bare name as lying
// in the current folder instead).
std::u16string& GetPathFolder(std::u16string& path);
// The part up to and including the first separator; empty when there is none.
std::u16string& GetPathRoot(std::u16string& path);
// The part of the last path component after its last '.'; empty when the
// last component has no dot. A dot in a folder name does not count.
std::u16string& GetPathExt(std::u16string& path);
// The last path component without its last '.' and what follows it; the whole
// component when it has no dot.
std::u16string& GetPathPureName(std::u16string& path);

// Turns every '\' into '/': the native form of a path that came in the
// Windows form (from the page, a manifest or a list file).
std::u16string& ToNativeSeparators(std::u16string& path);
