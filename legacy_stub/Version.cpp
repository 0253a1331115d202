/*
 * Packs the version macros into one decimal number, so that 1.2.3 becomes 123.
 */
#include "legacy_stub/Version.h"

// A two-digit part would run into the next one: 1.10.0 would give 200, the same as 2.0.0.
static_assert(HELVIN_VERSION_MINOR < 10 && HELVIN_VERSION_PATCH < 10,
              "GetLibraryVersion packs minor and patch into one decimal digit each");

extern "C" std::int32_t HELVIN_STDCALL GetLibraryVersion() {
  return HELVIN_VERSION_MAJOR * 100 + HELVIN_VERSION_MINOR * 10 + HELVIN_VERSION_PATCH;
}
