#include "legacy_stub/GdiPlus.h"

#include "legacy_stub/GdiPlusSession.h"

namespace {

constexpr std::uint32_t kStarted = 1;  // bit 0 of the flags

std::uint32_t gdiPlusFlags = 0;
std::uintptr_t gdiPlusToken = 0;

}  // namespace

extern "C" {

std::int32_t HELVIN_STDCALL StartGdiPlus(std::uint32_t flags) {
  // Starting again over a running start would lose the token that can stop it.
  StopGdiPlus();
  gdiPlusFlags = flags;
  if ((flags & kStarted) != 0 && !helvin::StartGdiPlusSession(gdiPlusToken)) {
    // Bit 0 promises a later stop a session to end; there is none.
    gdiPlusFlags &= ~kStarted;
  }
  return 0;
}

std::int32_t HELVIN_STDCALL StopGdiPlus() {
  if ((gdiPlusFlags & kStarted) != 0) {
    helvin::StopGdiPlusSession(gdiPlusToken);
  }
  gdiPlusFlags = 0;
  gdiPlusToken = 0;
  return 0;
}

}  // extern "C"

namespace helvin {

std::uint32_t GdiPlusFlags() { return gdiPlusFlags; }
std::uintptr_t GdiPlusToken() { return gdiPlusToken; }

}  // namespace helvin
