#pragma once

#include <cstdint>

// The platform's GDI+ start-up and shut-down, beneath StartGdiPlus and
// StopGdiPlus. The Windows build calls gdiplus.dll; the native build, which
// has no GDI+, hands out dummy tokens and counts the sessions left open.
namespace helvin {

// Starts GDI+ version 1 with no debug callback, its background thread and
// external codecs both allowed. On success stores the session's token in
// `token` (left alone otherwise) and returns true.
bool StartGdiPlusSession(std::uintptr_t& token);
// Ends the session that `token` came from.
void StopGdiPlusSession(std::uintptr_t token);

}  // namespace helvin
