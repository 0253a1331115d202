#pragma once

#include <set>
#include <string_view>

#include "common/system/FileIdentity.h"

class ArchiveRegistry;

// Keeps what the page asks to be written or removed from taking the place of
// an archive that is open in the program, or taking it away: the file would
// be gone from the disk, or from the archive's path, while the program still
// works on it.
//
// Made from the registry (with or without an archive held), it holds the
// files the registered paths name at that moment (links followed) and the
// folders on the way to them; archives opened later are not looked at here.
// A task that runs on refuses them all the same when it puts a file in
// place: the registry protects the files of its archives (ProtectedFiles.h).
class OpenArchiveGuard {
 public:
  explicit OpenArchiveGuard(ArchiveRegistry& registry);

  // Whether writing or removing path would replace or remove an open
  // archive's file: the directory entry itself is that file (same device and
  // inode). Output is put in place by renaming and removal takes a link
  // itself, so a symbolic link at path is replaced rather than written
  // through and does not count; a second hard link does.
  bool Names(std::u16string_view path) const;
  // Whether folder (white space and trailing '/' aside, as the folder
  // functions take it) is a folder on the way to an open archive's file, by
  // the path the archive was opened under or by the file's real place:
  // removing or moving it would take the file away from under the archive.
  // A symbolic link counts when an archive's path goes through it.
  bool HoldsArchive(std::u16string_view folder) const;
  // Whether no archive was open: then Names and HoldsArchive are false.
  bool Empty() const { return files_.empty(); }

 private:
  std::set<FileIdentity> files_;
  std::set<FileIdentity> folders_;
};
