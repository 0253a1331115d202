#include "launcher/manifest/PublicPin.h"

#include "common/text/NumberText.h"

StoredOptions LoadPublicPin(const std::u16string& path) {
  StoredOptions stored;
  stored.options.LoadFile(path, PinPack::kOptionFileKey);
  const auto& entries = stored.options.GetEntries();
  const auto version = entries.find(std::u16string(kProductSection) + u"/version");
  if (version != entries.end()) stored.version = static_cast<int32_t>(WStringToInt(version->second));
  return stored;
}

bool SavePublicPin(const std::u16string& path, const PinPack& manifest, std::string& why) {
  PinPack file;
  file.MergeFrom(manifest);
  file.SetHeaderWords(PinPack::kOptionFileKey);
  if (file.SaveFile(path) == 0) return true;
  why = file.LastError();
  return false;
}
