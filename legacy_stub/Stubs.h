#pragma once

#include <cstdint>

#include "legacy_stub/CallingConvention.h"

// What each family of stub exports returns. A family is exported once per
// argument count it is called with (HelvinStubs.cpp, generated from
// Exports.txt); the arguments only decide how many words the export pops and
// are never read.
namespace helvin {

constexpr std::int32_t StubReturnZero() { return 0; }
constexpr std::int32_t StubReturnMinusOne() { return -1; }
constexpr std::int32_t StubReturnMinusTwo() { return -2; }
// E_FAIL, the Windows generic failure code.
constexpr std::int32_t StubReturnEFail() { return static_cast<std::int32_t>(0x80004005u); }
constexpr std::int32_t StubReturnMinus99999() { return -99999; }
constexpr void StubReturnVoid() {}

}  // namespace helvin
