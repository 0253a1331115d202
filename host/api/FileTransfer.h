#pragma once

#include <string>
#include <string_view>

// Moving and copying the page's files. Paths are native. Neither function
// ever leaves a partial file: the bytes of a copy go into a temporary file
// beside the destination, which takes its place only when complete and
// synced. Sizes are not limited to 32 bits. why, when given, receives the
// reason of a failure.

// Moves (renames) a file, a symbolic link or a folder to destination, which
// must not exist: an existing destination is never replaced (false, EEXIST),
// also not by a concurrent creator. Across file systems a file is copied
// (permission bits and modification time with it) and the source removed
// afterwards; when the source cannot be removed the copy goes again and the
// move fails, so the file is always in exactly one place. A folder is not
// moved across file systems.
bool MoveFileNoReplace(std::u16string_view source, std::u16string_view destination, std::string* why = nullptr);

// Copies the regular file source to destination, replacing a file there
// safely (ReplaceFileSafely.h: the old file stays until the new one is
// complete; it keeps its permission bits, never the set-user-id,
// set-group-id or sticky bit). A new destination gets the source's
// permission bits; both keep the source's modification time. A source is
// opened without waiting on it: a FIFO or a device is refused. The
// destination's folder must exist. False for a source that is not a regular
// file, a destination that is a folder or the source file itself.
bool CopyFileReplacing(std::u16string_view source, std::u16string_view destination, std::string* why = nullptr);
