#include "legacy_stub/IntegerHelpers.h"

#include <bit>

#include "legacy_stub/ThrowingExports.h"

namespace {

// Signed overflow is undefined in C++, so the wrapping operations are done on
// the unsigned words and read back as signed (well defined since C++20).
std::uint32_t Word(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::int32_t Signed(std::uint32_t word) { return static_cast<std::int32_t>(word); }

constexpr std::uint32_t kShiftMask = 31;

}  // namespace

extern "C" {

std::int32_t HELVIN_STDCALL AddInt(std::int32_t a, std::int32_t b) { return Signed(Word(a) + Word(b)); }

std::int32_t HELVIN_STDCALL SubInt(std::int32_t a, std::int32_t b) { return Signed(Word(a) - Word(b)); }

std::int32_t HELVIN_STDCALL MulInt(std::int32_t a, std::int32_t b) { return Signed(Word(a) * Word(b)); }

std::uint64_t HELVIN_STDCALL DivModInt(std::int32_t a, std::int32_t b) {
  // The processor faults on both of these; a caller gets the library's error
  // for the one without an answer and the wrapped quotient for the other.
  if (b == 0) {
    helvin::ThrowError();
  }
  const std::uint32_t quotient = b == -1 ? 0u - Word(a) : Word(a / b);
  const std::uint32_t remainder = b == -1 ? 0u : Word(a % b);
  return static_cast<std::uint64_t>(remainder) << 32 | quotient;
}

std::uint16_t HELVIN_STDCALL LoWordOf(std::uint32_t x) { return static_cast<std::uint16_t>(x); }

std::uint32_t HELVIN_STDCALL HiWordOf(std::uint32_t x) { return x >> 16; }

std::uint8_t HELVIN_STDCALL LoByteOf(std::uint32_t x) { return static_cast<std::uint8_t>(x); }

std::uint32_t HELVIN_STDCALL HiByteOf(std::uint32_t x) { return x >> 8; }

std::uint32_t HELVIN_STDCALL MakeLongOf(std::uint32_t lo, std::uint32_t hi) {
  return (hi & 0xFFFFu) << 16 | (lo & 0xFFFFu);
}

std::uint32_t HELVIN_STDCALL MakeWordOf(std::uint32_t lo, std::uint32_t hi) {
  return (hi & 0xFFu) << 8 | (lo & 0xFFu);
}

std::uint32_t HELVIN_STDCALL ShiftLeft(std::uint32_t x, std::uint32_t n) { return x << (n & kShiftMask); }

std::int32_t HELVIN_STDCALL ShiftRightArith(std::int32_t x, std::uint32_t n) { return x >> (n & kShiftMask); }

std::uint32_t HELVIN_STDCALL RotateLeft(std::uint32_t x, std::uint32_t n) {
  return std::rotl(x, static_cast<int>(n & kShiftMask));
}

std::uint32_t HELVIN_STDCALL RotateRight(std::uint32_t x, std::uint32_t n) {
  return std::rotr(x, static_cast<int>(n & kShiftMask));
}

}  // extern "C"
