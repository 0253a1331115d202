/*
 * Folds each 16-bit unit into an unsigned 32-bit hash that wraps.
 */
#include "legacy_stub/HashStringW.h"

extern "C" std::uint32_t HELVIN_STDCALL HashStringW(const char16_t* text) {
  std::uint32_t hash = 0;
  if (text == nullptr) {
    return hash;
  }
  for (; *text != u'\0'; ++text) {
    // char16_t is unsigned, so 0xFFFF adds 65535.
    hash = hash * 7 + *text;
  }
  return hash;
}
