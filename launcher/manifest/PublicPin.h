#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/pin/PinPack.h"

class ConfinedFolder;

// The launcher keeps "public.pin" beside itself in step with its manifest:
// the main program reads its options from it, and the launcher falls back to
// it when no update server answers. The file is reached in the launcher's
// folder without following a symbolic link: a link of that name is neither
// read nor written through, and a save replaces it by the file.

// The file's name in the launcher's folder.
inline constexpr std::u16string_view kPublicPinName = u"public.pin";

// The section of the product's keys, and the key of the program's version.
inline constexpr std::u16string_view kProductSection = u"Zan_Carvester";
inline constexpr std::u16string_view kVersionKey = u"Zan_Carvester/version";

struct StoredOptions {
  PinPack options;  // empty when the file is missing, no regular file, or does not parse
  // The product's "/version" as a signed number; nothing when it holds none
  // (or an empty one).
  std::optional<int32_t> version;
};

// Loads public.pin (option file key) from the launcher's folder.
StoredOptions LoadPublicPin(const ConfinedFolder& launcherFolder);

// Replaces public.pin, safely, with the manifest's entries (option file key,
// compressed), all but the program's "/version": that is the version of the
// program installed, which only an installation changes (the launcher cannot
// ask the program), so the one public.pin held stays; a public.pin without
// one takes the manifest's. A newer program is thus offered at every start
// until it is installed. False with the reason in why when that fails; the
// old file is then untouched.
bool SavePublicPin(const ConfinedFolder& launcherFolder, const PinPack& manifest, const StoredOptions& stored,
                   std::string& why);
