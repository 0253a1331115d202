// Option files come from disk and from the launcher's hand-off: any bytes
// must parse or be refused without crashing or allocating without bound.
#include <cstddef>
#include <cstdint>

#include "common/pin/PinPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  for (uint32_t key : {PinPack::kOptionFileKey, PinPack::kManifestKey}) {
    PinPack pack;
    if (pack.Parse(data, static_cast<uint32_t>(size), key) == PinPack::kOk) {
      for (const auto& [name, value] : pack.GetEntries()) (void)name.size(), (void)value.size();
    }
  }
  return 0;
}
