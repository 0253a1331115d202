#pragma once

#include <string>

#include "common/system/UniqueFd.h"

// Puts a finished file in the place of another and keeps the old file under a
// backup name in the same folder until the caller confirms that the new one
// serves (for example after reopening and parsing it from its final path).
//
//   FileSwap swap(archivePath, tempPath);
//   if (!swap.Install()) ...;          // nothing changed
//   if (!Reopen(archivePath)) swap.Restore(); else swap.Confirm();
//
// Where the file system offers hard links, the target path names either the
// old or the new file at every moment, also across a crash; elsewhere the old
// file is moved aside first and there is a short moment without it. Each step
// syncs the folder, so a completed step survives a power loss on file systems
// that honour fsync. Advisory locks are not looked at: callers that care
// hold or test them.
//
// The backup carries the in-use mark of StrayFiles.h until Confirm or
// Restore. A process that dies between Install and Confirm leaves its backup
// (".<name>.<random>.bak") behind, and one that dies while writing leaves its
// temporary file (".<name>.<random>.tmp"); the next Install for the same
// target removes both kinds (a backup only while the target exists), and
// never a file that a live replacement still holds.
class FileSwap {
 public:
  FileSwap(std::u16string target, std::u16string replacement);
  // Brings the old file back when Install succeeded and neither Confirm nor
  // Restore has run.
  ~FileSwap();
  FileSwap(const FileSwap&) = delete;
  FileSwap& operator=(const FileSwap&) = delete;

  // Removes what dead replacements of the target left (see above), keeps the
  // old target (if there is one) under a backup name, renames the
  // replacement to the target and syncs the folder. On failure nothing has
  // changed (but for the removed leftovers) and Install may be tried again.
  bool Install();
  // Makes an installed swap final: removes the backup and syncs the folder.
  // False (with LastError) when the backup could not be removed; the new
  // file is in place all the same.
  bool Confirm();
  // Undoes an installed swap: the old file is back under the target path (the
  // new file is gone), or, when there was no old file, the target is removed.
  bool Restore();

  const std::u16string& BackupPath() const { return backup_; }
  const std::string& LastError() const { return error_; }

 private:
  bool Fail(std::string reason);

  std::u16string target_;
  std::u16string replacement_;
  std::u16string backup_;  // empty when there was no old file
  UniqueFd backupMark_;     // the old file, open while its backup is kept
  bool installed_ = false;
  std::string error_;
};
