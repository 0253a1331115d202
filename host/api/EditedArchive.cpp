/*
 * Finds and locks the registered archive behind a path for an edit, and turns failed edits into a
 * reason the page can read. TakeArchive resolves the path to a registered spelling, first by exact
 * text and then by file identity. RunArchiveEdit runs an edit through EditOpenArchive and explains
 * either kind of failure. WouldReplaceOpenArchive refuses a write whose target is an open
 * archive's file.
 */
#include "host/api/EditedArchive.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/replace/LinkTarget.h"
#include "common/system/FileIdentity.h"
#include "common/text/Utf.h"
#include "host/api/OpenArchiveGuard.h"
#include "host/core/ArchiveRegistry.h"
#include "host/reason/HostReasons.h"
#include "host/script/CallReason.h"

namespace {

// The registered path under which the file that path names is open; path
// itself comes first.
std::optional<std::u16string> RegisteredSpelling(ArchiveRegistry& registry, std::u16string_view path) {
  const std::vector<std::u16string> paths = registry.Paths();
  for (const std::u16string& registered : paths) {
    if (registered == path) return registered;
  }
  // Identity is looked up only when something is registered. A path whose identity cannot be read
  // matches nothing. A registered path without an identity compares unequal to wanted and is
  // skipped.
  const auto wanted = paths.empty() ? std::nullopt : IdentityOfFile(path);
  if (!wanted) return std::nullopt;
  for (const std::u16string& registered : paths) {
    if (IdentityOfFile(registered) == wanted) return registered;
  }
  return std::nullopt;
}

}  // namespace

TakenArchive TakeArchive(ArchiveRegistry& registry, std::u16string_view path) {
  const std::optional<std::u16string> registered = RegisteredSpelling(registry, ArchiveRegistry::KeyOf(path));
  if (!registered) return {};
  ArchiveLookup lookup = ArchiveLookup::kNotOpen;
  LockedArchive archive = registry.GetArchive(*registered, &lookup);
  // A spelling closed since it was found counts as never found.
  return {std::move(archive), lookup != ArchiveLookup::kNotOpen};
}

bool RunArchiveEdit(ZANKaCore& core, std::u16string_view key, std::u16string_view function,
                    const std::function<bool(Vro&)>& edit) {
  const std::optional<bool> done = EditOpenArchive(core, key, [&](Vro& archive) {
    const bool edited = edit(archive);
    if (!edited) ExplainFailure(function, archive.LastError());
    return edited;
  });
  // done is empty only when the lambda never ran, so each failing call gets exactly one reason.
  if (!done) ExplainFailure(function, Reason(reasons::kArchiveNotTaken));
  return done.value_or(false);
}

bool WouldReplaceOpenArchive(ZANKaCore& core, const std::u16string& path, std::u16string_view function) {
  if (!OpenArchiveGuard(core.archives()).Names(ReplacementTarget(path))) return false;
  ExplainFailure(function, Reason(reasons::kOpenArchiveNotWritten, path));
  return true;
}
