#pragma once

#include <sys/types.h>

#include <set>
#include <string_view>
#include <utility>

class ArchiveRegistry;

// Keeps what the page asks to be written from taking the place of an archive
// that is open in the program: the file would be gone from the disk once the
// program lets go of it.
//
// Made from the registry before the caller locks an archive (the registry's
// lock comes first), it holds the files the registered paths name at that
// moment; archives opened later are not looked at. A path counts as an
// archive's when the directory entry itself is that file (same device and
// inode): output is put in place by renaming, so a symbolic link at the path
// is replaced rather than written through and does not count, a second hard
// link does.
class OpenArchiveGuard {
 public:
  explicit OpenArchiveGuard(ArchiveRegistry& registry);

  // Whether writing path would replace an open archive's file.
  bool Names(std::u16string_view path) const;
  // Whether no archive was open: then Names is always false.
  bool Empty() const { return files_.empty(); }

 private:
  std::set<std::pair<dev_t, ino_t>> files_;
};
