/*
 * Reads and writes public.pin in the launcher's folder, reaching it by descriptor without
 * following a link. LoadPublicPin parses the file and pulls out the stored program version.
 * SavePublicPin writes the manifest's entries but puts that stored version back, so its
 * StoredOptions should come from a load made before the save.
 */
#include "launcher/manifest/PublicPin.h"

#include <fcntl.h>

#include "common/path/ConfinedFolder.h"
#include "common/system/RegularFile.h"
#include "common/text/NumberText.h"
#include "common/text/Utf.h"

StoredOptions LoadPublicPin(const ConfinedFolder& launcherFolder) {
  StoredOptions stored;
  const UniqueFd file = OpenRegularFileAt(launcherFolder.Fd(), WideToUtf8(kPublicPinName), O_RDONLY | O_NOFOLLOW);
  if (!file) return stored;
  stored.options.LoadFile(DescriptorPath(file.Get()), PinPack::kOptionFileKey);
  const auto& entries = stored.options.GetEntries();
  const auto version = entries.find(std::u16string(kVersionKey));
  if (version != entries.end() && !version->second.empty())
    stored.version = static_cast<int32_t>(WStringToInt(version->second));
  return stored;
}

bool SavePublicPin(const ConfinedFolder& launcherFolder, const PinPack& manifest, const StoredOptions& stored,
                   std::string& why) {
  PinPack file;
  file.MergeFrom(manifest);
  // For a StoredOptions from LoadPublicPin, at() finds the key: version is set only when the
  // loaded entries held a non-empty value under it.
  if (stored.version) file.GetValue(kVersionKey) = stored.options.GetEntries().at(std::u16string(kVersionKey));
  file.SetHeaderWords(PinPack::kOptionFileKey);
  if (file.SaveFileBeneath(launcherFolder, {launcherFolder.Path(), std::u16string(kPublicPinName)}) == 0) return true;
  why = file.LastError();
  return false;
}
