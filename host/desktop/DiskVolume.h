#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The file system that holds a path, as the page's disk questions see it.
// The path need not exist: the nearest folder above it that does is asked
// (so a folder that is still to be made is answered for). Paths are native.

struct DiskSpace {
  uint64_t freeToCaller = 0;  // bytes this user may still write
  uint64_t total = 0;
  uint64_t totalFree = 0;     // free bytes, those kept for the super-user included
};

// statvfs of the path's file system; nothing when it cannot be asked.
std::optional<DiskSpace> GetDiskSpace(std::u16string_view path);

// The file system type of the mount that holds the path ("ext4", "tmpfs",
// "nfs4", ...), from /proc/self/mountinfo; nothing when it cannot be found.
std::optional<std::u16string> GetFileSystemName(std::u16string_view path);

// The kind of drive, numbered as the pages expect: 0 unknown, 1 no such
// folder, 2 removable, 3 fixed, 4 network, 5 optical, 6 memory. From the
// file system type (network and memory file systems, optical discs) and,
// for a block device, its "removable" mark in /sys.
int32_t GetDriveType(std::u16string_view path);
