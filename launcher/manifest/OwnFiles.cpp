/*
 * Checks a manifest's remove list and resource list against the launcher's own files. NamedOwnFile
 * builds a table of those files, each with an optional name beneath the launcher's folder and the
 * identity of the file found there. It then tests each listed entry against the table, first by
 * name and then by identity. The first match ends the search with a reason naming the list, the
 * entry and the file, and the remove list is searched before the resource list.
 */
#include "launcher/manifest/OwnFiles.h"

#include <optional>
#include <vector>

#include "common/path/PathSplit.h"
#include "common/system/FileIdentity.h"
#include "common/text/ShownText.h"
#include "launcher/manifest/PublicPin.h"
#include "launcher/startup/SelfUpdate.h"

namespace {

struct OwnFile {
  std::u16string name;  // beneath the launcher's folder; empty: known by its identity alone
  std::optional<FileIdentity> identity;
  const char* what;
};

}  // namespace

std::string NamedOwnFile(const UpdateDecision& decision, const std::u16string& launcherPath,
                         const std::u16string& launcherFolder) {
  std::u16string launcherName = launcherPath;
  GetPathName(launcherName);
  const std::u16string publicPin(kPublicPinName);
  const std::u16string newLauncher(kNewLauncherName);
  // Entries without a name match only by identity, and an own file whose identity cannot be read
  // never matches by identity.
  const std::vector<OwnFile> own = {
      {launcherName, IdentityOfFile(launcherPath), "the launcher itself"},
      {{}, IdentityOfFile(u"/proc/self/exe"), "the launcher itself"},
      {publicPin, IdentityOfFile(launcherFolder + publicPin), "the launcher's \"public.pin\""},
      {newLauncher, IdentityOfFile(launcherFolder + newLauncher), "the launcher's \"NewLauncher.dat\""},
      {{}, IdentityOfFile(launcherFolder), "the installation folder"},
  };
  const auto named = [&](const ListedFile& file) -> const char* {
    const std::optional<FileIdentity> identity = IdentityOfFile(file.local.Path());
    for (const OwnFile& ownFile : own) {
      // The name test compares exact text, so another spelling of the same file is caught only
      // through its identity.
      if (!ownFile.name.empty() && file.local.name == ownFile.name) return ownFile.what;
      if (identity && identity == ownFile.identity) return ownFile.what;
    }
    return nullptr;
  };
  const auto reason = [](const char* list, const ListedFile& file, const char* what) {
    return std::string(list) + " " + ShownText(file.listed) + ": it names " + what;
  };
  for (const ListedFile& file : decision.removeList) {
    if (const char* what = named(file)) return reason("/resource/removelist", file, what);
  }
  for (const ResourceEntry& resource : decision.resources) {
    if (const char* what = named(resource)) return reason("/resource/list", resource, what);
  }
  return {};
}
