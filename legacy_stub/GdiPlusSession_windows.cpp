/*
 * Starts and stops GDI+ through gdiplus.dll. A start that GDI+ refuses returns false and leaves
 * the caller's token as it was.
 */
#include "legacy_stub/GdiPlusSession.h"

#include <windows.h>
#include <gdiplus.h>

namespace helvin {

bool StartGdiPlusSession(std::uintptr_t& token) {
  Gdiplus::GdiplusStartupInput input;
  input.GdiplusVersion = 1;
  input.DebugEventCallback = nullptr;
  input.SuppressBackgroundThread = FALSE;
  input.SuppressExternalCodecs = FALSE;
  ULONG_PTR started = 0;
  if (Gdiplus::GdiplusStartup(&started, &input, nullptr) != Gdiplus::Ok) {
    return false;
  }
  // The token is written only after GdiplusStartup succeeds, so a failed start cannot overwrite
  // it.
  token = started;
  return true;
}

void StopGdiPlusSession(std::uintptr_t token) { Gdiplus::GdiplusShutdown(token); }

}  // namespace helvin
