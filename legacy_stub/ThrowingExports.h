#pragma once

#include <cstdint>
#include <stdexcept>

#include "legacy_stub/CallingConvention.h"

// The exports of Helvin.dll that always throw std::runtime_error("error").
// The exception crosses the library boundary as this runtime's object: only a
// caller built with the same runtime (GCC's, DWARF unwinding) can catch it.
namespace helvin {

[[noreturn]] inline void ThrowError() { throw std::runtime_error("error"); }

}  // namespace helvin

extern "C" {

// Throws. These two once allocated a block of n bytes (zeroed, or copied from
// source) that was never handed out nor freed, so every call lost it; they no
// longer allocate, and no longer read source.
void HELVIN_STDCALL AllocZeroedAndThrow(std::uint32_t n);
void HELVIN_STDCALL AllocCopyAndThrow(const void* source, std::uint32_t n);
// When block is given, frees *block with free() (so it must come from the C
// runtime's heap: malloc, calloc, realloc) and sets *block to null; then throws.
void HELVIN_STDCALL FreeAndThrow(void** block);
// Throws; the caller cleans up (it passes no arguments).
void HELVIN_CDECL ThrowErrorStub();

}  // extern "C"
