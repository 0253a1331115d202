#include "formats/edit/GuardedInstall.h"

#include <optional>

#include "common/stream/KaFileStreams.h"
#include "common/system/FileOps.h"
#include "formats/edit/EditFiles.h"
#include "formats/edit/Retries.h"
#include "formats/reason/FormatReasons.h"

bool GuardedInstall(FileSwap& swap, const std::u16string& target, VroReporter& reporter,
                    const std::u16string& shownPath, const std::u16string& newPath, std::string& error) {
  std::optional<KaIFileStream> guard;
  const bool held = WithRetries(reporter, VRO_STATUS_QUESTION_1, u"", -1, shownPath, 1, 1, [&] {
    if (!PathExists(target)) return true;
    guard.emplace(target);
    return guard->Open();
  });
  if (!held) {
    error = guard->LastError();
    return false;
  }
  if (WithRetries(reporter, VRO_STATUS_QUESTION_2, u"", -1, newPath, 1, 1,
                  [&] { return EditFiles::Current().Install(swap); }))
    return true;
  error = swap.LastError().empty() ? Reason(reasons::kNewFileNotInPlace) : swap.LastError();
  return false;
}
