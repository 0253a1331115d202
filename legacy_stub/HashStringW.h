#pragma once

#include <cstdint>

#include "legacy_stub/CallingConvention.h"

// Hash of a NUL-terminated UTF-16 string: h = h x 7 + unit over its 16-bit
// units, starting from 0, modulo 2^32. A null pointer and the empty string
// both hash to 0.
extern "C" std::uint32_t HELVIN_STDCALL HashStringW(const char16_t* text);
