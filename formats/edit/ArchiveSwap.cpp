// A new archive file put in the place of the open archive's file.
#include "common/replace/FileSwap.h"
#include "common/replace/LinkTarget.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/system/FileIdentity.h"
#include "common/system/FileOps.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/EditFiles.h"
#include "formats/edit/GuardedInstall.h"
#include "formats/edit/Retries.h"
#include "formats/reason/FormatReasons.h"

namespace {

// Removes a file when it goes out of scope, unless it was released; only the
// file it was given, never one that another program has put under its name.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::u16string path) : path_(std::move(path)), file_(IdentityOfEntry(path_)) {}
  ~RemoveOnExit() {
    if (!path_.empty() && file_ && IdentityOfEntry(path_) == file_) DeleteFileForced(path_, IfUndeletable::kFail);
  }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  void Release() { path_.clear(); }

 private:
  std::u16string path_;
  std::optional<FileIdentity> file_;
};

// The swap of an archive's file, through the file operations of the edits.
class ArchiveFileSwap final : public FileSwap {
 public:
  using FileSwap::FileSwap;

 protected:
  void Between(Step step) override { EditFiles::Current().BetweenSwapSteps(step); }
  bool Exchange(const std::string& a, const std::string& b) override { return EditFiles::Current().ExchangeNames(a, b); }
};

}  // namespace

bool Vro::ReplaceVROFile(const std::u16string& tempPath, VroCallback callback) {
  return InstallArchive(tempPath, std::move(callback), nullptr);
}

bool Vro::ReopenAs(const std::u16string& path, const std::vector<std::pair<uint32_t, uint32_t>>* expected) {
  if (!Open(path) || !Parse()) return false;
  if (!expected) return true;
  if (subFiles_.size() != expected->size()) return Fail(Reason(reasons::kArchiveEntriesDiffer));
  for (size_t i = 0; i < expected->size(); ++i) {
    if (subFiles_[i]->offset != (*expected)[i].first || subFiles_[i]->size != (*expected)[i].second)
      return Fail(Reason(reasons::kArchiveEntriesDiffer));
  }
  return true;
}

bool Vro::InstallArchive(const std::u16string& tempPath, VroCallback callback,
                         const std::vector<std::pair<uint32_t, uint32_t>>* expected) {
  RemoveOnExit temp(tempPath);
  if (path_.empty()) return Fail(Reason(reasons::kNotAFileReplace));
  VroReporter reporter(std::move(callback), kVroOpReplaceVroFile);
  for (;;) {
    const int32_t answer = reporter.Progress(u"", -1, path_, 1, 1);
    if (answer == 0) break;
    // The page declined the swap: nothing changes, and that is what it asked for.
    if (answer == 1) return true;
    if (answer != kVroAnswerRetry) return Fail(Reason(reasons::kNewArchiveNotInPlace));
  }
  {
    Vro probe;
    if (!probe.ReopenAs(tempPath, expected))
      return Fail(Reason(reasons::kNewArchiveDoesNotReadBack, NestedReason{probe.LastError()}));
  }

  // The swap replaces the file the archive has open and no other: it checks
  // that again after every question the page may take its time over, and
  // on what it takes out of the archive's place (FileSwap.h). Until the
  // new file is in, the archive stays open on the old one, which it holds
  // alone for the swap; a swap that fails leaves the archive as it was.
  if (!SourceAtPath()) return false;
  auto* file = dynamic_cast<KaBaseFileStream*>(source_.get());
  if (!file) return Fail(Reason(reasons::kCannotHoldForSwap));
  const std::u16string path = path_;
  const std::u16string target = ReplacementTarget(path);
  ArchiveFileSwap swap(target, tempPath, sourceFile_);
  const HoldTarget hold = [file](std::string& why) {
    if (file->Relock(KaBaseFileStream::FileLock::kExclusive)) return true;
    why = file->LastError();
    return false;
  };
  std::string why;
  if (!GuardedInstall(swap, hold, reporter, path, tempPath, why)) {
    file->Relock(KaBaseFileStream::FileLock::kShared);
    return swap.TargetChanged() ? ChangedOnDisk() : Fail(why);
  }
  temp.Release();

  // The old file stays under its backup name until the new one has been
  // opened from the archive's path and found as written.
  bool replaced = false;
  const bool reopened = WithRetries(reporter, VRO_STATUS_QUESTION_3, u"", -1, path, 1, 1, lastError_, [&] {
    if (!ReopenAs(path, expected)) return false;
    replaced = sourceFile_ != swap.Installed();
    return true;
  });
  if (reopened && !replaced) {
    // A backup that cannot be removed is a stray file, not a failed edit.
    swap.Confirm();
    return true;
  }
  const std::string reason = Reason(reasons::kNewArchiveDoesNotOpen, NestedReason{lastError_});
  Close();
  if (!replaced && swap.Restore()) {
    if (!ReopenAs(path, nullptr))
      return Fail(Reason(reasons::kAndCannotReopen, NestedReason{reason}, NestedReason{lastError_}));
    return Fail(reason);
  }
  if (!replaced && !swap.TargetChanged())
    return Fail(Reason(reasons::kAndOldNotBack, NestedReason{reason}, NestedReason{swap.LastError()}));
  // Another program has put its own file at the archive's path since the
  // swap: that file stays, and the archive goes on reading its old file, as
  // after any change on disk.
  bool old = Open(swap.BackupPath());
  if (old) {
    path_ = path;
    old = Parse();
  }
  swap.Confirm();
  ChangedOnDisk();
  if (!old) lastError_ = Reason(reasons::kAndOldNotReadAgain, NestedReason{lastError_});
  return false;
}
