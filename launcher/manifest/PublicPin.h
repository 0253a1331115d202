#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/pin/PinPack.h"

// The launcher keeps "public.pin" beside itself in step with its manifest:
// the main program reads its options from it, and the launcher falls back to
// it when no update server answers.

// The section of the product's keys.
inline constexpr std::u16string_view kProductSection = u"Zan_Carvester";

struct StoredOptions {
  PinPack options;  // empty when the file is missing or does not parse
  // The product's "/version" as a signed number; nothing when it holds none.
  std::optional<int32_t> version;
};

// Loads public.pin (option file key).
StoredOptions LoadPublicPin(const std::u16string& path);

// Replaces public.pin, safely, with exactly the manifest's entries (option
// file key, compressed). False with the reason in why when that fails; the
// old file is then untouched.
bool SavePublicPin(const std::u16string& path, const PinPack& manifest, std::string& why);
