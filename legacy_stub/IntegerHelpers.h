#pragma once

#include <cstdint>

#include "legacy_stub/CallingConvention.h"

// Integer and bit helpers of Helvin.dll. Every argument is one 32-bit word;
// arithmetic wraps modulo 2^32 and shift counts are taken modulo 32, so no
// input is undefined. DivModInt is the only one that can refuse its input.
extern "C" {

std::int32_t HELVIN_STDCALL AddInt(std::int32_t a, std::int32_t b);
std::int32_t HELVIN_STDCALL SubInt(std::int32_t a, std::int32_t b);
// The low 32 bits of the signed product.
std::int32_t HELVIN_STDCALL MulInt(std::int32_t a, std::int32_t b);
// The quotient a / b (rounded toward zero) in the low word and the remainder
// a % b (with the sign of a) in the high word. INT32_MIN / -1 wraps to
// INT32_MIN with remainder 0; b == 0 throws std::runtime_error("error").
std::uint64_t HELVIN_STDCALL DivModInt(std::int32_t a, std::int32_t b);

std::uint16_t HELVIN_STDCALL LoWordOf(std::uint32_t x);
// x >> 16.
std::uint32_t HELVIN_STDCALL HiWordOf(std::uint32_t x);
std::uint8_t HELVIN_STDCALL LoByteOf(std::uint32_t x);
// x >> 8: the bits above the second byte stay.
std::uint32_t HELVIN_STDCALL HiByteOf(std::uint32_t x);
// The low 16 bits of hi above the low 16 bits of lo.
std::uint32_t HELVIN_STDCALL MakeLongOf(std::uint32_t lo, std::uint32_t hi);
// The low 8 bits of hi above the low 8 bits of lo.
std::uint32_t HELVIN_STDCALL MakeWordOf(std::uint32_t lo, std::uint32_t hi);

std::uint32_t HELVIN_STDCALL ShiftLeft(std::uint32_t x, std::uint32_t n);
// Shifts in copies of the sign bit.
std::int32_t HELVIN_STDCALL ShiftRightArith(std::int32_t x, std::uint32_t n);
std::uint32_t HELVIN_STDCALL RotateLeft(std::uint32_t x, std::uint32_t n);
std::uint32_t HELVIN_STDCALL RotateRight(std::uint32_t x, std::uint32_t n);

}  // extern "C"
