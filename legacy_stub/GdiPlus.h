#pragma once

#include <cstdint>

#include "legacy_stub/CallingConvention.h"

// GDI+ start and stop of Helvin.dll. The process keeps two plain words (no
// locking: callers start and stop from one thread): the flags last given to
// StartGdiPlus, whose bit 0 says GDI+ is started, and the token of that start.
extern "C" {

// Stops a running start first (so no start is ever left without its stop),
// then stores flags; when bit 0 is set, starts GDI+ version 1 and keeps its
// token. A start that GDI+ refuses clears bit 0 again and is not reported:
// the result is always 0.
std::int32_t HELVIN_STDCALL StartGdiPlus(std::uint32_t flags);
// Shuts GDI+ down when bit 0 of the stored flags is set, then clears the
// flags and the token. Always returns 0.
std::int32_t HELVIN_STDCALL StopGdiPlus();

}  // extern "C"

// The two words, for tests.
namespace helvin {

std::uint32_t GdiPlusFlags();
std::uintptr_t GdiPlusToken();

}  // namespace helvin
