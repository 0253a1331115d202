#include "launcher/manifest/PublicPin.h"

#include "common/text/NumberText.h"

StoredOptions LoadPublicPin(const std::u16string& path) {
  StoredOptions stored;
  stored.options.LoadFile(path, PinPack::kOptionFileKey);
  const auto& entries = stored.options.GetEntries();
  const auto version = entries.find(std::u16string(kVersionKey));
  if (version != entries.end() && !version->second.empty())
    stored.version = static_cast<int32_t>(WStringToInt(version->second));
  return stored;
}

bool SavePublicPin(const std::u16string& path, const PinPack& manifest, const StoredOptions& stored,
                   std::string& why) {
  PinPack file;
  file.MergeFrom(manifest);
  if (stored.version) file.GetValue(kVersionKey) = stored.options.GetEntries().at(std::u16string(kVersionKey));
  file.SetHeaderWords(PinPack::kOptionFileKey);
  if (file.SaveFile(path) == 0) return true;
  why = file.LastError();
  return false;
}
