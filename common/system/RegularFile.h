#pragma once

#include <sys/stat.h>

#include <string>

#include "common/system/UniqueFd.h"

// Opens a file by name for reading or writing, where the name may lead
// anywhere: a page, a list file or another user chose it. The open never
// waits on what the name leads to, and only a regular file is taken:
// - a name that already leads to anything but a regular file (a FIFO, a
//   device, a socket, a folder) is refused before it is opened, so that no
//   device sees an open;
// - the open itself does not block (O_NONBLOCK), so that a FIFO put in the
//   file's place meanwhile cannot hold the caller; what was opened is looked
//   at again and refused unless it is a regular file.
// flags are open(2)'s (O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT, O_EXCL,
// O_NOFOLLOW as wanted; a created file gets 0666 less the umask). The
// descriptor is close-on-exec and in blocking mode; status, when given,
// receives the file's fstat. On failure the result is empty, errno tells
// the cause (EISDIR for a folder, EINVAL for another kind of file) and why,
// when given, says it in words naming the path.
UniqueFd OpenRegularFile(const std::string& path, int flags, std::string* why = nullptr,
                         struct stat* status = nullptr);

// OpenRegularFile for path relative to the folder open as folder (an
// absolute path ignores it, as in openat(2); AT_FDCWD is the current folder).
UniqueFd OpenRegularFileAt(int folder, const std::string& path, int flags, std::string* why = nullptr,
                           struct stat* status = nullptr);
