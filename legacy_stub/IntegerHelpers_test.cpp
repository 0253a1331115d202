/*
 * Checks the integer helpers at their edges. The arithmetic wraps, division splits its result into
 * two words, the word and byte parts are masked, and shift and rotate counts are taken mod 32.
 */
#include "legacy_stub/IntegerHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(IntegerHelpers, ArithmeticWrapsModulo2To32) {
  EXPECT_EQ(AddInt(kMax, 1), kMin);
  EXPECT_EQ(AddInt(-5, 3), -2);
  EXPECT_EQ(SubInt(kMin, 1), kMax);
  EXPECT_EQ(SubInt(3, 5), -2);
  EXPECT_EQ(MulInt(-3, 5), -15);
  EXPECT_EQ(MulInt(0x10000, 0x10000), 0);  // 2^32: only the low word is kept
  EXPECT_EQ(MulInt(kMax, 3), kMax - 2);    // 3 x (2^31 - 1) = 2^32 + 2^31 - 3
}

struct DivModCase {
  std::int32_t a, b, quotient, remainder;
};

// Each case gives the quotient and remainder read back as signed from the low and high halves.
TEST(IntegerHelpers, DivModPutsQuotientLowAndRemainderHigh) {
  const DivModCase cases[] = {
      {7, 2, 3, 1},
      {-7, 2, -3, -1},  // rounds toward zero, remainder takes the sign of a
      {7, -2, -3, 1},
      {0, 5, 0, 0},
      {kMin, -1, kMin, 0},  // the one quotient that does not fit wraps
      {kMin, 1, kMin, 0},
  };
  for (const auto& c : cases) {
    const std::uint64_t result = DivModInt(c.a, c.b);
    // The low 32 bits hold the quotient and the upper 32 the remainder.
    EXPECT_EQ(static_cast<std::int32_t>(result & 0xFFFFFFFFu), c.quotient) << c.a << " / " << c.b;
    EXPECT_EQ(static_cast<std::int32_t>(result >> 32), c.remainder) << c.a << " % " << c.b;
  }
}

// The division by zero must raise the library's own error and not fault.
TEST(IntegerHelpers, DivModByZeroThrowsTheLibraryError) {
  try {
    DivModInt(1, 0);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "error");
  }
}

TEST(IntegerHelpers, WordAndByteParts) {
  EXPECT_EQ(LoWordOf(0x12345678u), 0x5678u);
  EXPECT_EQ(HiWordOf(0x87654321u), 0x8765u);  // logical: no sign fill
  EXPECT_EQ(LoByteOf(0x12345678u), 0x78u);
  EXPECT_EQ(HiByteOf(0x123456u), 0x1234u);  // not masked to one byte
  EXPECT_EQ(HiByteOf(0x80000000u), 0x800000u);
  // Only the low halves count: 0xDEF0 from hi, 0x5678 from lo.
  EXPECT_EQ(MakeLongOf(0xAAAA5678u, 0xBBBBDEF0u), 0xDEF05678u);
  // The low bytes are 0x78 from hi and 0x34 from lo.
  EXPECT_EQ(MakeWordOf(0x1234u, 0x5678u), 0x7834u);
}

struct ShiftCase {
  const char* name;
  std::uint32_t (*shift)(std::uint32_t, std::uint32_t);
  std::uint32_t x, n, expected;
};

// This wrapper gives ShiftRightArith the unsigned signature of the table's function pointer.
std::uint32_t ShiftRightArithWord(std::uint32_t x, std::uint32_t n) {
  return static_cast<std::uint32_t>(ShiftRightArith(static_cast<std::int32_t>(x), n));
}

// The counts are masked with 31: 33 acts as 1, 32 as 0, 36 as 4 (0x12345678 rotated left by 4 is
// 0x23456781) and 68 as 4.
TEST(IntegerHelpers, ShiftsAndRotatesTakeTheCountModulo32) {
  const ShiftCase cases[] = {
      {"ShiftLeft", ShiftLeft, 1, 33, 2},
      {"ShiftLeft", ShiftLeft, 0x80000001u, 1, 2},
      {"ShiftLeft", ShiftLeft, 5, 32, 5},
      {"ShiftRightArith", ShiftRightArithWord, 0x80000000u, 31, 0xFFFFFFFFu},
      {"ShiftRightArith", ShiftRightArithWord, 0x40000000u, 30, 1},
      {"ShiftRightArith", ShiftRightArithWord, 0x80000000u, 32, 0x80000000u},
      {"RotateLeft", RotateLeft, 0x80000001u, 1, 3},
      {"RotateLeft", RotateLeft, 0x12345678u, 36, 0x23456781u},
      {"RotateRight", RotateRight, 1, 1, 0x80000000u},
      {"RotateRight", RotateRight, 0x12345678u, 0, 0x12345678u},
      {"RotateRight", RotateRight, 0x12345678u, 68, 0x81234567u},
  };
  for (const auto& c : cases) {
    // The message names the helper and its arguments, so a failing row can be found in the table.
    EXPECT_EQ(c.shift(c.x, c.n), c.expected) << c.name << "(" << c.x << ", " << c.n << ")";
  }
}

}  // namespace
