#pragma once

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>
#include <string_view>

// A file as the system knows it: its device and inode. Two paths, or a path
// and an open descriptor, are one file exactly when their identities are
// equal; a file renamed or reached through a link keeps its identity, one
// put in its place has another. Paths are native (NativePath.h).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The file that path names, symbolic links followed; nothing when it names
// none.
std::optional<FileIdentity> IdentityOfFile(std::u16string_view path);
// The directory entry at path itself: a symbolic link is itself, not what it
// leads to (the links of the folders on the way are followed). Nothing when
// there is no such entry.
std::optional<FileIdentity> IdentityOfEntry(std::u16string_view path);
// The directory entry `name` of the folder open as folder, itself (a
// symbolic link is itself); nothing when there is no such entry.
std::optional<FileIdentity> IdentityOfEntryAt(int folder, const std::string& name);
// The file open as fd; nothing when fd is not open.
std::optional<FileIdentity> IdentityOfOpenFile(int fd);
// Whether a and b name one existing file (links followed).
bool IsSameFile(std::u16string_view a, std::u16string_view b);
