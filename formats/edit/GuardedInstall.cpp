/*
 * Runs two retry loops. The first holds the target, or finds that it changed; the second installs
 * the swap. Each loop asks its reporter question while its step fails. The overload taking a path
 * builds a hold that opens the target into a stream that stays alive for the whole install, and it
 * treats a missing target as held.
 */
#include "formats/edit/GuardedInstall.h"

#include <optional>

#include "common/stream/KaFileStreams.h"
#include "common/system/FileOps.h"
#include "formats/edit/EditFiles.h"
#include "formats/edit/Retries.h"
#include "formats/reason/FormatReasons.h"

bool GuardedInstall(FileSwap& swap, const HoldTarget& hold, VroReporter& reporter, const std::u16string& shownPath,
                    const std::u16string& newPath, std::string& error) {
  // An attempt also ends the questions when the target has changed: asking
  // again cannot bring the old file back.
  std::string why;
  // When CheckTarget fails, hold is not called and the retries end. TargetChanged then tells that
  // case apart from a failed hold.
  const bool held = WithRetries(reporter, VRO_STATUS_QUESTION_1, u"", -1, shownPath, 1, 1, why,
                                [&] { return !swap.CheckTarget() || hold(why); });
  if (swap.TargetChanged() || !held) {
    error = swap.TargetChanged() ? swap.LastError() : why;
    return false;
  }
  bool installed = false;
  WithRetries(reporter, VRO_STATUS_QUESTION_2, u"", -1, newPath, 1, 1, why, [&] {
    installed = EditFiles::Current().Install(swap);
    // why is refreshed on every attempt, so the question and the error carry the latest failure.
    // An empty swap error falls back to a general reason.
    why = swap.LastError().empty() ? Reason(reasons::kNewFileNotInPlace) : swap.LastError();
    return installed || swap.TargetChanged();
  });
  if (installed) return true;
  error = why;
  return false;
}

bool GuardedInstall(FileSwap& swap, const std::u16string& target, VroReporter& reporter,
                    const std::u16string& shownPath, const std::u16string& newPath, std::string& error) {
  // The stream is declared outside the lambda, so the opened target stays held after hold returns,
  // until GuardedInstall returns.
  std::optional<KaIFileStream> guard;
  const HoldTarget hold = [&](std::string& why) {
    if (!PathExists(target)) return true;
    guard.emplace(target);
    if (guard->Open()) return true;
    why = guard->LastError();
    return false;
  };
  return GuardedInstall(swap, hold, reporter, shownPath, newPath, error);
}
