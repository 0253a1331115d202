/*
 * Answers the page's disk questions for a path that may not exist yet. ExistingPath climbs to the
 * nearest existing folder and stats it, and GetDiskSpace asks statvfs there. MountOfPath resolves
 * that folder's real path and picks its mount from /proc/self/mountinfo. GetFileSystemName reports
 * that mount's type, and GetDriveType classifies the mount by type lists and, for block devices,
 * by the removable mark under /sys.
 */
#include "host/desktop/DiskVolume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/system/NativePath.h"
#include "common/system/ReadSmallFile.h"
#include "common/text/Utf.h"

namespace {

constexpr size_t kMaxMountInfoBytes = 4 << 20;

// The values GetDriveType returns, in the numbering the header gives for the pages.
enum DriveType : int32_t {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};

// The path itself or the nearest folder above it that exists, with its
// status; nothing when not even the top exists.
std::optional<std::string> ExistingPath(std::u16string_view path, struct stat& st) {
  std::string native = NativePath(path);
  // An empty path is asked about as the current folder.
  if (native.empty()) native = ".";
  while (::stat(native.c_str(), &st) != 0) {
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    // Trailing slashes go first, so "/a/b/" climbs straight to "/a" instead of spending a step on
    // "/a/b".
    const size_t slash = native.rfind('/');
    if (slash == std::string::npos) {
      native = ".";
    } else {
      // A slash at index 0 keeps the root, so "/x" becomes "/"; a relative name without a slash
      // falls back to ".".
      native.resize(slash == 0 ? 1 : slash);
    }
    // The top has been reached: if even "/" or "." cannot be stat'ed, there is nowhere left to
    // climb.
    if ((native == "/" || native == ".") && ::stat(native.c_str(), &st) != 0) return std::nullopt;
  }
  return native;
}

// "\040" and the other octal escapes of /proc/self/mountinfo.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by three octal digits is decoded, so "\040" becomes a space; any
    // other backslash is copied as it is.
    if (text[i] == '\\' && i + 3 < text.size() &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 1, text.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      out += static_cast<char>(std::strtol(std::string(text.substr(i + 1, 3)).c_str(), nullptr, 8));
      i += 3;
      continue;
    }
    out += text[i];
  }
  return out;
}

struct Mount {
  std::string point;
  std::string type;
};

// The mount of /proc/self/mountinfo that holds the file with status st at
// the real path real: the same device, the longest mount point above it.
std::optional<Mount> MountOf(const std::string& real, const struct stat& st) {
  std::string text;
  if (ReadSmallFile("/proc/self/mountinfo", kMaxMountInfoBytes, text) != 0) return std::nullopt;
  // The third field of mountinfo gives the device as "major:minor", so st_dev is written the same
  // way for comparison.
  const std::string device = std::to_string(major(st.st_dev)) + ':' + std::to_string(minor(st.st_dev));
  std::optional<Mount> best;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string_view> fields;
    for (size_t p = start; p < end;) {
      const size_t space = std::min(text.find(' ', p), end);
      fields.emplace_back(text.data() + p, space - p);
      p = space + 1;
    }
    start = end + 1;
    // The optional fields vary in number, so the file system type is found as the field after the
    // lone "-", not by its position.
    const auto dash = std::ranges::find(fields, std::string_view("-"));
    if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end() || fields[2] != device) continue;
    Mount mount{Unescape(fields[4]), std::string(*(dash + 1))};
    // The mount point must be a whole-component prefix: /mnt/a holds /mnt/a/b but not /mnt/ab.
    const bool above = mount.point == "/" || real == mount.point ||
                       (real.starts_with(mount.point) && real[mount.point.size()] == '/');
    // Among several matching mounts the longest point wins; with >=, a later line of equal length
    // replaces an earlier one, so the last mount over a point is taken.
    if (above && (!best || mount.point.size() >= best->point.size())) best = std::move(mount);
  }
  return best;
}

std::optional<Mount> MountOfPath(std::u16string_view path, struct stat& st) {
  const std::optional<std::string> existing = ExistingPath(path, st);
  if (!existing) return std::nullopt;
  // realpath resolves links and relative parts, so the prefix test compares absolute names as
  // mountinfo writes them; its allocated result is freed after copying.
  char* real = ::realpath(existing->c_str(), nullptr);
  if (!real) return std::nullopt;
  const std::string realPath = real;
  std::free(real);
  return MountOf(realPath, st);
}

bool OneOf(std::string_view type, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, type) != names.end();
}

// Whether the block device (or the disk of a partition) says it is removable.
bool IsRemovableDevice(dev_t device) {
  const std::string base = "/sys/dev/block/" + std::to_string(major(device)) + ':' + std::to_string(minor(device));
  // The device's own file is tried first, then the one in the folder above it, which for a
  // partition is its disk; the first file that can be read decides.
  for (const char* file : {"/removable", "/../removable"}) {
    std::string text;
    if (ReadSmallFile(base + file, 64, text) == 0) return text.starts_with('1');
  }
  return false;
}

}  // namespace

std::optional<DiskSpace> GetDiskSpace(std::u16string_view path) {
  struct stat st {};
  const std::optional<std::string> existing = ExistingPath(path, st);
  struct statvfs vfs {};
  if (!existing || ::statvfs(existing->c_str(), &vfs) != 0) return std::nullopt;
  // f_frsize is the unit of the block counts; f_bsize stands in when a file system reports
  // f_frsize as zero.
  const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  return DiskSpace{vfs.f_bavail * unit, vfs.f_blocks * unit, vfs.f_bfree * unit};
}

std::optional<std::u16string> GetFileSystemName(std::u16string_view path) {
  struct stat st {};
  const std::optional<Mount> mount = MountOfPath(path, st);
  if (!mount) return std::nullopt;
  return Utf8ToWide(mount->type);
}

int32_t GetDriveType(std::u16string_view path) {
  struct stat st {};
  // With no existing folder above the path the answer is kDriveNoRootDir; a folder whose mount
  // cannot be found gives kDriveUnknown.
  if (!ExistingPath(path, st)) return kDriveNoRootDir;
  const std::optional<Mount> mount = MountOfPath(path, st);
  if (!mount) return kDriveUnknown;
  const std::string_view type = mount->type;
  if (OneOf(type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "davfs", "fuse.sshfs",
                   "fuse.glusterfs", "glusterfs", "fuse.rclone", "fuse.davfs2"})) {
    return kDriveRemote;
  }
  if (OneOf(type, {"tmpfs", "ramfs", "devtmpfs"})) return kDriveRamDisk;
  if (OneOf(type, {"iso9660", "udf"})) return kDriveCdRom;
  // Major number 0 marks devices without a block device behind them, which have no /sys/dev/block
  // entry to ask.
  if (major(st.st_dev) != 0 && IsRemovableDevice(st.st_dev)) return kDriveRemovable;
  return kDriveFixed;
}
