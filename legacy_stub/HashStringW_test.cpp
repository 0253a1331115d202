#include "legacy_stub/HashStringW.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct HashCase {
  const char16_t* text;
  std::uint32_t hash;
};

TEST(HashStringW, SevenTimesThePreviousPlusEachUnit) {
  // Expected values computed independently (Python, modulo 2^32).
  const HashCase cases[] = {
      {u"", 0},
      {u"A", 65},
      {u"AB", 65 * 7 + 66},
      {u"\uFFFF\u4E2D", 0xFFFF * 7 + 0x4E2D},  // whole 16-bit units, no sign extension
      {u"Helvin.dll exports by ordinal", 0x0086277Fu},  // long enough to wrap
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HashStringW(c.text), c.hash);
  }
}

TEST(HashStringW, NullIsZero) { EXPECT_EQ(HashStringW(nullptr), 0u); }

}  // namespace
