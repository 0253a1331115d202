#pragma once

// The version of Helvin.dll. Version.rc writes it into the version resource
// (1.2.3.0) and GetLibraryVersion reports it as one number (123), so both
// read it from here.
#define HELVIN_VERSION_MAJOR 1
#define HELVIN_VERSION_MINOR 2
#define HELVIN_VERSION_PATCH 3
#define HELVIN_VERSION_BUILD 0

#define HELVIN_TEXT_OF_(x) #x
#define HELVIN_TEXT_OF(x) HELVIN_TEXT_OF_(x)
#define HELVIN_VERSION_TEXT                                                     \
  HELVIN_TEXT_OF(HELVIN_VERSION_MAJOR) "." HELVIN_TEXT_OF(HELVIN_VERSION_MINOR) \
  "." HELVIN_TEXT_OF(HELVIN_VERSION_PATCH) "." HELVIN_TEXT_OF(HELVIN_VERSION_BUILD)

#ifndef RC_INVOKED
#include <cstdint>

#include "legacy_stub/CallingConvention.h"

// The version as major x 100 + minor x 10 + patch: 123.
extern "C" std::int32_t HELVIN_STDCALL GetLibraryVersion();
#endif
