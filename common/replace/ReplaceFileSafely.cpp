/*
 * Writes new content into a temporary file beside the target, then syncs, closes and optionally
 * verifies it, and swaps it in through FileSwap inside PlaceUnlessProtected, confirming at once.
 * Replace does the steps, and ReplaceFileSafely only passes its reason out.
 */
#include "common/replace/ReplaceFileSafely.h"

#include <fcntl.h>

#include <filesystem>
#include <optional>

#include "common/reason/CommonReasons.h"
#include "common/replace/FileSwap.h"
#include "common/replace/LinkTarget.h"
#include "common/replace/OpenFileStream.h"
#include "common/replace/ProtectedFiles.h"
#include "common/replace/TempFile.h"
#include "common/stream/KaFileStreams.h"
#include "common/text/Utf.h"

namespace {

bool Replace(const std::u16string& target, const FileWriter& write, const FileVerifier& verify, std::string& error) {
  // A link is replaced where it points, so the link survives.
  const std::u16string path = ReplacementTarget(target);
  std::error_code ec;
  std::optional<KaIFileStream> guard;
  // An existing target is opened and held until Replace returns; failing to open it stops
  // everything before a temporary file exists.
  if (std::filesystem::exists(std::filesystem::path(WideToUtf8(path)), ec)) {
    guard.emplace(path);
    if (!OpenFileStream(*guard, error)) return false;
  }

  TempFile temp;
  if (!temp.Create(path)) {
    error = temp.LastError();
    return false;
  }
  {
    KaOFileStream out(temp.Path());
    if (!OpenFileStream(out, error)) return false;
    if (!write(out, error)) {
      if (error.empty()) error = out.LastError();
      // Reasons are tried in order: the writer's, then the stream's, then a generic one naming
      // path.
      if (error.empty()) error = Reason(reasons::kReplaceCannotWrite, path);
      return false;
    }
    if (!out.Sync() || !out.Close()) {
      error = out.LastError();
      return false;
    }
  }
  if (verify && !verify(temp.Path(), error)) {
    if (error.empty()) error = Reason(reasons::kReplaceDoesNotReadBack, path);
    return false;
  }
  return InstallTempFile(temp, path, error);
}

}  // namespace

bool InstallTempFile(TempFile& temp, const std::u16string& target, std::string& error) {
  if (!temp.ApplyTargetMode()) {
    error = temp.LastError();
    return false;
  }
  FileSwap swap(target, temp.Path());
  // Install runs under the placement lock, so the protection check and the swap see one unchanged
  // protection state.
  const bool installed = PlaceUnlessProtected(AT_FDCWD, WideToUtf8(target), target, error, [&] {
    if (swap.Install()) return true;
    error = swap.LastError();
    return false;
  });
  if (!installed) return false;
  // Keep is reached only after Install succeeded; on every earlier failure temp still holds its
  // file.
  temp.Keep();
  // A backup that cannot be removed is a stray file, not a failed save: the
  // new content is in place.
  swap.Confirm();
  return true;
}

bool ReplaceFileSafely(const std::u16string& target, const FileWriter& write, const FileVerifier& verify,
                       std::string* error) {
  std::string reason;
  const bool ok = Replace(target, write, verify, reason);
  // On success error is cleared, so earlier text in it never survives.
  if (error) *error = ok ? std::string() : reason;
  return ok;
}
