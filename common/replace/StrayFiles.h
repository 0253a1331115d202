#pragma once

#include <sys/stat.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The temporary and backup files that a replacement of a file makes beside
// it (hidden: ".<name>.<8 letters or digits>.tmp" and ".bak", TempFile.h and
// FileSwap.h) carry a mark while the replacement that made them is alive: a
// shared open-file-description lock on one byte far past any file's end. The
// system drops the mark when the process ends, however it ends, so a file
// without it was left behind by a replacement that died.

// Marks the file open as fd as belonging to a live replacement, for as long
// as fd stays open. False (errno set) when the system refuses the lock.
bool MarkInUse(int fd);

// Removes the regular file `name` of the folder open as folder unless anyone
// may still be using it: while it carries the mark, while any process holds
// a lock on it (a flock, or a POSIX or open-file-description record lock,
// such as the lock of an archive open in this program or another) and while
// this program has it open. The one exception is a file that is a second
// name of one of secondNameOf (a backup kept by a replacement that died): it
// goes unless it is marked, as removing it takes nothing away. A link or
// anything but a regular file is left alone, and so is a file that took the
// name while it was examined. True when it was removed.
bool RemoveUnlessInUse(int folder, const char* name, std::span<const struct stat> secondNameOf = {});

// Whether the file open as fd carries the mark through another open file
// description than fd's own (a mark set through fd does not count). When
// the system cannot tell, the file counts as marked.
bool IsMarkedElsewhere(int fd);

// Removes the files beside target that earlier, dead replacements of target
// left: temporary files, and backups while target exists (a backup is never
// removed while target is missing, as it may then be the only copy of the
// old file), each unless anyone may still be using it (RemoveUnlessInUse).
// Files of other names and anything that cannot be examined are left alone.
// Best effort: nothing is reported.
void RemoveStrayFiles(const std::string& target);

// RemoveStrayFiles for files of one folder, open as folder, all of them at
// one reading of the folder: names are the files' names in it. The folder's
// entries are opened and removed relative to it, never through a link.
void RemoveStrayFilesIn(int folder, const std::vector<std::string>& names);

// What the names beside target begin with: a '.' and target's name,
// shortened (at a UTF-8 character boundary) so that "<part>.<random><suffix>"
// stays a valid file name; folder receives target's folder with its trailing '/'
// (empty for a bare name).
std::string NameBeside(const std::string& target, std::string_view suffix, std::string& folder);

// The length of the random part of those names.
inline constexpr size_t kRandomNameLength = 8;
