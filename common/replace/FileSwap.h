#pragma once

#include <optional>
#include <string>

#include "common/system/FileIdentity.h"
#include "common/system/UniqueFd.h"

// Puts a finished file in the place of another and keeps the old file under a
// backup name in the same folder until the caller confirms that the new one
// serves (for example after reopening and parsing it from its final path).
//
//   FileSwap swap(archivePath, tempPath, archiveFile);
//   if (!swap.Install()) ...;          // nothing changed
//   if (!Reopen(archivePath)) swap.Restore(); else swap.Confirm();
//
// The swap is one exchange of the two names (renameat2 RENAME_EXCHANGE): the
// target path names either the old or the new file at every moment, also
// across a crash, and the old file is kept under the replacement's name.
// Where the file system cannot exchange names, the old file gets a second
// name (a hard link, ".<name>.<random>.bak") before the new one is renamed
// over the target; where it has no hard links either, the old file is moved
// to that name first and there is a short moment without it. Each step
// syncs the folder, so a completed step survives a power loss on file
// systems that honour fsync. Advisory locks are not looked at: callers that
// care hold or test them.
//
// Another program at work on the same path. Given the old file (the file
// the new content was made from), the swap never takes any other file out
// of the target's place, whatever another program renames, deletes or puts
// there at any moment:
// - Install fails with TargetChanged(), having changed nothing, when the
//   target names another file or none. What is compared is what the swap
//   actually took out: a file put at the target between the check and the
//   exchange comes out of the exchange and goes straight back (it is away
//   from the target for that moment only), and Install fails.
// - Restore takes out only the file Install put in: when another program
//   has put a file at the target since, that file stays, the old file stays
//   under BackupPath (Confirm removes it) and Restore fails with
//   TargetChanged(). Should that file fail to go back to the target once
//   it came out, the old file is at the target again and the other file
//   keeps the backup's name, which the swap then forgets (BackupPath is
//   empty): nothing of the swap's removes it.
// - Where names cannot be exchanged, Install compares the backup's identity
//   before the rename: a file put at the target in the moment between is
//   replaced. Restore there takes what the target names out under a name
//   of its own (".<name>.<random>.out", which no cleanup takes), so that it
//   knows what it took: another program's file goes straight back (or,
//   should that fail, keeps the name it came out under) and Restore fails
//   with TargetChanged(); the old file goes back only where no file is
//   (RenameNoReplace.h), and when one has come meanwhile, it stays, the old
//   file stays under BackupPath, and Restore fails with TargetChanged().
//   (On file systems with neither hard links nor RENAME_NOREPLACE, a file
//   put at the target in the moment before the old one goes back is
//   replaced.)
// A file put at the target after Install, while the caller reopens it, is
// the caller's to notice (compare it with Installed()). Without the old
// file, Install replaces whatever the target names then.
//
// The backup carries the in-use mark of StrayFiles.h until Confirm or
// Restore. A process that dies between Install and Confirm leaves the old
// file behind under the replacement's name (a ".<name>.<random>.tmp" for
// replacements made by TempFile.h) or its ".bak", and one that dies while
// writing leaves its temporary file; the next Install for the same target
// removes them (a backup only while the target exists), and never a file
// that a live replacement or anyone else still holds. One that dies in the
// moment a Restore without an exchange holds a file taken out leaves it
// under its ".out" name, which nothing removes: it may be another
// program's.
class FileSwap {
 public:
  // old: the file the target must name for Install to replace it; without
  // it, whatever the target names is replaced.
  FileSwap(std::u16string target, std::u16string replacement, std::optional<FileIdentity> old = std::nullopt);
  // Brings the old file back when Install succeeded and neither Confirm nor
  // Restore has run.
  virtual ~FileSwap();
  FileSwap(const FileSwap&) = delete;
  FileSwap& operator=(const FileSwap&) = delete;

  // Whether the target still names the old file given (true without one);
  // false, with TargetChanged(), when another program has changed it.
  bool CheckTarget();
  // Removes what dead replacements of the target left (see above), keeps the
  // old target (if there is one) under a backup name, puts the replacement
  // at the target and syncs the folder. On failure nothing has changed (but
  // for the removed leftovers) and Install may be tried again; after
  // TargetChanged() a second try fails the same way.
  bool Install();
  // Makes an installed swap final: removes the backup and syncs the folder.
  // False (with LastError) when the backup could not be removed; the new
  // file is in place all the same.
  bool Confirm();
  // Undoes an installed swap: the old file is back under the target path (the
  // new file is gone), or, when there was no old file, the target is removed.
  // False when it did not (with TargetChanged() when another program's file
  // is at the target): the swap stays installed, the old file under
  // BackupPath.
  bool Restore();

  // Whether the last CheckTarget, Install or Restore failed because the
  // target no longer named the file it was to take out.
  bool TargetChanged() const { return changed_; }
  // The file Install put at the target; nothing before.
  const std::optional<FileIdentity>& Installed() const { return installedFile_; }
  const std::u16string& BackupPath() const { return backup_; }
  const std::string& LastError() const { return error_; }

  // The moments between the swap's check of what the target names and the
  // step that takes that out.
  enum class Step { kInstallChecked, kRestoreChecked };

 protected:
  // Runs at step; tests act there as a second program would.
  virtual void Between(Step) {}
  // ExchangeNames; tests stand in for file systems that cannot.
  virtual bool Exchange(const std::string& a, const std::string& b);

 private:
  bool Fail(std::string reason);
  // Fails with TargetChanged().
  bool Changed();
  // Fails with reason, or with TargetChanged() when the target no longer
  // names the old file.
  bool FailUnlessChanged(std::string reason);
  // What an exchange of name with the target took out of the target.
  enum class Exchanged {
    kExpected,  // the file expected
    kPutBack,   // another program's file, back at the target (TargetChanged)
    kStuck,     // another program's file, which stays under name: the
                // exchange back failed (TargetChanged, LastError says so)
  };
  // Called right after name and the target were exchanged: when what came
  // out under name is not expected, exchanges the two back at once.
  Exchanged CameOut(const std::string& name, const FileIdentity& expected);
  // Install where names cannot be exchanged: the old file kept under a
  // backup name of its own, then the replacement renamed over the target.
  bool SwapThroughBackup(const std::string& target, const std::string& replacement, std::string& backup);
  // The end of Restore once backup and target were exchanged.
  bool RestoredByExchange(const std::string& backup, const std::string& target);
  // Restore without an exchange (see above).
  bool RestoreByTakingOut(const std::string& target);
  // The swap is over: nothing installed, no backup kept.
  void Forget();

  std::u16string target_;
  std::u16string replacement_;
  std::optional<FileIdentity> old_;
  std::u16string backup_;  // empty when there was no old file
  UniqueFd backupMark_;     // the old file, open while its backup is kept
  std::optional<FileIdentity> installedFile_;
  bool installed_ = false;
  bool changed_ = false;
  std::string error_;
};

// Exchanges the two names (native paths) in one step; false with errno set
// when it cannot (EINVAL where the file system does not offer it).
bool ExchangeNames(const std::string& a, const std::string& b);
