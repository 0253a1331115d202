// A new archive file put in the place of the open archive's file.
#include "common/replace/FileSwap.h"
#include "common/replace/LinkTarget.h"
#include "common/system/FileOps.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/edit/GuardedInstall.h"
#include "formats/edit/Retries.h"
#include "formats/reason/FormatReasons.h"

namespace {

// Removes a file when it goes out of scope, unless it was released.
class RemoveOnExit {
 public:
  explicit RemoveOnExit(std::u16string path) : path_(std::move(path)) {}
  ~RemoveOnExit() {
    if (!path_.empty()) DeleteFileForced(path_, IfUndeletable::kFail);
  }
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  void Release() { path_.clear(); }

 private:
  std::u16string path_;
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

  // The page may have taken its time to answer: whatever took the
  // archive's place meanwhile is not replaced by what was read from the
  // old file.
  if (!SourceAtPath()) return false;
  const std::u16string path = path_;
  const std::u16string target = ReplacementTarget(path);
  // The archive is closed from here on; every way out opens it again.
  Close();
  const auto giveUp = [&](std::string reason) {
    if (!ReopenAs(path, nullptr))
      reason = Reason(reasons::kAndCannotReopen, NestedReason{reason}, NestedReason{lastError_});
    return Fail(reason);
  };
  FileSwap swap(target, tempPath);
  std::string why;
  if (!GuardedInstall(swap, target, reporter, path, tempPath, why)) return giveUp(why);
  temp.Release();

  // The old file stays under its backup name until the new one has been
  // opened from the archive's path and found as written.
  if (WithRetries(reporter, VRO_STATUS_QUESTION_3, u"", -1, path, 1, 1, [&] { return ReopenAs(path, expected); })) {
    // A backup that cannot be removed is a stray file, not a failed edit.
    swap.Confirm();
    return true;
  }
  std::string reason = Reason(reasons::kNewArchiveDoesNotOpen, NestedReason{lastError_});
  Close();
  if (!swap.Restore())
    return Fail(Reason(reasons::kAndOldNotBack, NestedReason{reason}, NestedReason{swap.LastError()}));
  return giveUp(reason);
}
