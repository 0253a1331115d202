#pragma once

#include <string>
#include <string_view>
#include <vector>

// Walking whole folder trees. Paths are native ('/' is the only separator,
// NativePath.h). Trees deeper than kMaxFolderDepth levels are not walked
// below that depth.

inline constexpr int kMaxFolderDepth = 256;

// Removes the folder with everything in it, without any question. The path
// is trimmed of white space and of trailing '/' first. A symbolic link inside
// the tree is removed as a link: nothing outside the tree is touched, and no
// folder of another file system mounted inside it is entered (its removal
// fails). False when the path does not name a folder (a symbolic link to one
// included), for "/" and for paths ending in "." or "..", and when anything
// could not be removed (everything else is still removed; errno tells the
// first failure). True when the folder is gone.
bool RemoveFolderTree(std::u16string_view path);

// Appends to out the files under folder whose names match pattern, as paths
// relative to folder, each put behind prefix (with a '/' between when prefix
// is not empty and does not end with a separator).
//
// The pattern is a file-name pattern of fnmatch(3) ('*', '?', '[...]'; '\'
// is an ordinary character), matched without regard to the case of the
// ASCII letters, as file searches on Windows do, against names only: it
// applies at every level, so a folder is entered only when its own name
// matches. Folders themselves are not listed. Within a folder, names come in
// the order of NoCaseLessW (NoCaseCompare.h), then by code unit. Symbolic
// links are followed, but each folder is entered once, so link cycles end.
//
// False when the folder cannot be read or nothing in it matches; what is
// found further down does not change the result.
bool ListFilesRecursive(std::u16string_view folder, std::u16string_view pattern, std::vector<std::u16string>& out,
                        std::u16string_view prefix = {});
