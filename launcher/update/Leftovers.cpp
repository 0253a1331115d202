/*
 * Clears what earlier runs left in the installation. It runs RemoveDeadTemporaryDownloads, then
 * looks for stray files beside the launcher, the public pin, NewLauncher.dat and, for a resource
 * update, each resource. Names are grouped by folder so that each folder is opened once, and a
 * folder that cannot be opened is skipped.
 */
#include "launcher/update/Leftovers.h"

#include <map>
#include <vector>

#include "common/path/ConfinedFolder.h"
#include "common/path/PathSplit.h"
#include "common/replace/StrayFiles.h"
#include "common/text/Utf.h"
#include "launcher/manifest/PublicPin.h"
#include "launcher/startup/SelfUpdate.h"
#include "launcher/update/TemporaryDownload.h"

void RemoveLeftovers(const ConfinedFolder& installation, const std::u16string& launcherPath,
                     const UpdateDecision& decision) {
  RemoveDeadTemporaryDownloads();
  const std::string newLauncher = WideToUtf8(kNewLauncherName);
  // NewLauncher.dat is removed only while no launcher marks it, so a stage still running from it
  // keeps it.
  RemoveUnlessInUse(installation.Fd(), newLauncher.c_str());
  std::u16string launcherName = launcherPath;
  GetPathName(launcherName);
  // The names whose leftovers are looked for, by their folder beneath the
  // installation.
  std::map<std::u16string, std::vector<std::string>> byFolder;
  byFolder[{}] = {WideToUtf8(launcherName), WideToUtf8(kPublicPinName), newLauncher};
  if (decision.kind == UpdateDecision::Kind::kResources) {
    for (const ResourceEntry& resource : decision.resources) {
      const std::u16string& name = resource.local.name;
      const size_t slash = name.rfind(u'/');
      // For example, "data/a/b.pak" gives folder "data/a" and name "b.pak"; a name with no slash
      // goes under the empty key, the installation itself.
      const std::u16string folder = slash == std::u16string::npos ? std::u16string() : name.substr(0, slash);
      byFolder[folder].push_back(WideToUtf8(name.substr(slash == std::u16string::npos ? 0 : slash + 1)));
    }
  }
  for (const auto& [folder, names] : byFolder) {
    std::string ignored;
    const UniqueFd fd = installation.OpenBeneath(folder, ignored, ConfinedFolder::Missing::kFail);
    if (fd) RemoveStrayFilesIn(fd.Get(), names);
  }
}
