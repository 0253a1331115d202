#pragma once

// Calling conventions of Helvin.dll's exports. In the 32-bit Windows build
// HELVIN_STDCALL makes the callee pop its arguments (ret 4 x n) and
// HELVIN_CDECL leaves that to the caller. The native build, which exists to
// test the same bodies, has one convention only, so both expand to nothing.
#if defined(_WIN32) && defined(__i386__)
#define HELVIN_STDCALL __attribute__((stdcall))
#define HELVIN_CDECL __attribute__((cdecl))
#else
#define HELVIN_STDCALL
#define HELVIN_CDECL
#endif
