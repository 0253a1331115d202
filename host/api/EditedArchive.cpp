#include "host/api/EditedArchive.h"

#include <sys/stat.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "common/debug/DebugOutput.h"
#include "common/replace/LinkTarget.h"
#include "common/system/NativePath.h"
#include "host/api/OpenArchiveGuard.h"
#include "host/core/ArchiveRegistry.h"
#include "host/script/CallReason.h"

namespace {

std::optional<std::pair<dev_t, ino_t>> FileIdentity(std::u16string_view path) {
  struct stat st {};
  if (::stat(NativePath(path).c_str(), &st) != 0) return std::nullopt;
  return std::pair(st.st_dev, st.st_ino);
}

// The registered path under which the file that path names is open; path
// itself comes first. Called with the registry's lock held.
std::optional<std::u16string> RegisteredSpelling(ArchiveRegistry& registry, std::u16string_view path) {
  const std::vector<std::u16string> paths = registry.Paths();
  for (const std::u16string& registered : paths) {
    if (registered == path) return registered;
  }
  const auto wanted = paths.empty() ? std::nullopt : FileIdentity(path);
  if (!wanted) return std::nullopt;
  for (const std::u16string& registered : paths) {
    if (FileIdentity(registered) == wanted) return registered;
  }
  return std::nullopt;
}

}  // namespace

bool NameSameFile(std::u16string_view a, std::u16string_view b) {
  const auto identity = FileIdentity(a);
  return identity && FileIdentity(b) == identity;
}

TakenArchive TakeArchive(ArchiveRegistry& registry, std::u16string_view path) {
  // One step under the registry's lock: the spelling found is still
  // registered when its archive is looked up.
  const auto held = registry.LockArchives();
  const std::optional<std::u16string> registered = RegisteredSpelling(registry, path);
  if (!registered) return {};
  return {registry.GetArchive(*registered), true};
}

bool RunArchiveEdit(ZANKaCore& core, std::u16string_view key, std::u16string_view function,
                    const std::function<bool(Vro&)>& edit) {
  const std::optional<bool> done = EditOpenArchive(core, key, [&](Vro& archive) {
    const bool edited = edit(archive);
    if (!edited) ExplainFailure(function, archive.LastError());
    return edited;
  });
  if (!done) ExplainFailure(function, kArchiveNotTaken);
  return done.value_or(false);
}

bool WouldReplaceOpenArchive(ZANKaCore& core, const std::u16string& path, std::u16string_view function) {
  if (!OpenArchiveGuard(core.archives()).Names(ReplacementTarget(path))) return false;
  DebugPrintW("[INFO]{}: {} is an archive open in the program; nothing written\n", function, path);
  return true;
}
