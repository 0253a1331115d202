/*
 * Every export ends in helvin::ThrowError. FreeAndThrow first releases the caller's block and
 * nulls the pointer.
 */
#include "legacy_stub/ThrowingExports.h"

#include <cstdlib>

extern "C" {

void HELVIN_STDCALL AllocZeroedAndThrow(std::uint32_t) { helvin::ThrowError(); }

void HELVIN_STDCALL AllocCopyAndThrow(const void*, std::uint32_t) { helvin::ThrowError(); }

void HELVIN_STDCALL FreeAndThrow(void** block) {
  if (block != nullptr) {
    // free(nullptr) does nothing, so a pointer that is already null is allowed.
    std::free(*block);
    *block = nullptr;
  }
  // The throw comes after the cleanup, so the block is released even though the call never
  // returns.
  helvin::ThrowError();
}

void HELVIN_CDECL ThrowErrorStub() { helvin::ThrowError(); }

}  // extern "C"
