/*
 * Checks the decimal text functions against tables of cases. It covers which strings count as
 * numeric and how 32-bit values are written, with PointerToWString giving the low 32 bits as
 * signed. It covers how each reader treats white space, signs, trailing text and values beyond 32
 * bits, and that WStringToIndex gives nothing where the plain readers give 0. It also checks that
 * text from PointerToWString reads back through WStringToInt.
 */
#include "common/text/NumberText.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberTextTest, IsNumericString) {
  struct Case {
    std::u16string text;
    bool numeric;
  };
  const Case cases[] = {
      {u"0", true},     {u"123", true},  {u".", true},    {u"1.", true},  {u"1.5", true},
      {u"", false},     {u"1.2.3", false}, {u"-1", false}, {u"1e5", false}, {u" 1", false},
      {u"\uFF11", false},
  };
  // The full-width digit and the leading space fail because only the ASCII digits and '.' are
  // accepted.
  for (const Case& c : cases) EXPECT_EQ(IsNumericString(c.text), c.numeric);
}

TEST(NumberTextTest, Writing) {
  EXPECT_EQ(UIntToWString(4294967295u), u"4294967295");
  EXPECT_EQ(NumberToWString(0), u"0");
  EXPECT_EQ(ValueToWString(-2147483647 - 1), u"-2147483648");
  EXPECT_EQ(PointerToWString(0x7FFFFFFF), u"2147483647");
  EXPECT_EQ(PointerToWString(0x80000000u), u"-2147483648");
  EXPECT_EQ(PointerToWString(0xFFFFFFFFu), u"-1");
  std::u16string out = u"old";
  EXPECT_EQ(HandleToWString(out, 0xFFFFFFFEu), u"-2");
}

TEST(NumberTextTest, ReadingFollowsStreamExtraction) {
  struct Case {
    std::u16string text;
    uint32_t unsignedValue;  // WStringToInt and WStringToUInt
    int32_t signedValue;     // WStringToNumber
    bool truth;              // WStringToBool
  };
  // The unsigned column shows the negation modulo 2^32: "-5" gives 4294967296 - 5 = 4294967291,
  // "-2147483649" gives 2147483647 and "-4294967295" gives 1. "-4294967296" and "4294967296" do
  // not fit 32 bits and give 0; the signed column gives 0 for anything outside int32.
  const Case cases[] = {
      {u"", 0, 0, false},
      {u"abc", 0, 0, false},
      {u"-", 0, 0, false},
      {u"+", 0, 0, false},
      {u"12abc", 12, 12, false},
      {u" \t\u3000 42 ", 42, 42, false},
      {u"+7", 7, 7, false},
      {u"- 7", 0, 0, false},
      {u"007", 7, 7, false},
      {u"-5", 4294967291u, -5, false},
      {u"-0", 0, 0, false},
      {u"0", 0, 0, false},
      {u"1", 1, 1, true},
      {u" +1x", 1, 1, true},
      {u"01", 1, 1, true},
      {u"-1", 4294967295u, -1, false},
      {u"2", 2, 2, false},
      {u"2147483647", 2147483647u, 2147483647, false},
      {u"2147483648", 2147483648u, 0, false},
      {u"-2147483648", 2147483648u, -2147483647 - 1, false},
      {u"-2147483649", 2147483647u, 0, false},
      {u"4294967295", 4294967295u, 0, false},
      {u"4294967296", 0, 0, false},
      {u"-4294967295", 1, 0, false},
      {u"-4294967296", 0, 0, false},
      {u"99999999999999999999999", 0, 0, false},
      {u"4294967297", 0, 0, false},
  };
  for (const Case& c : cases) {
    // Narrowing each unit to char keeps the ASCII cases readable in failure messages.
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(WStringToInt(c.text), c.unsignedValue);
    EXPECT_EQ(WStringToUInt(c.text), c.unsignedValue);
    EXPECT_EQ(WStringToNumber(c.text), c.signedValue);
    EXPECT_EQ(WStringToBool(c.text), c.truth);
  }
}

// An index that does not fit names nothing, where the plain readers give 0.
TEST(NumberTextTest, IndexesOutOfRangeNameNothing) {
  // "-0" still names position 0, since negating zero leaves zero, while "-1" names nothing.
  const std::pair<std::u16string, std::optional<uint32_t>> cases[] = {
      {u"", 0},
      {u"abc", 0},
      {u" 12.png", 12},
      {u"-0", 0},
      {u"4294967295", 4294967295u},
      {u"4294967296", std::nullopt},
      {u"99999999999999999999999", std::nullopt},
      {u"-1", std::nullopt},
  };
  for (const auto& [text, index] : cases) {
    EXPECT_EQ(WStringToIndex(text), index) << std::string(text.begin(), text.end());
  }
}

TEST(NumberTextTest, PointerTextReadsBack) {
  for (const uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    // Values from 0x80000000 up are written negative, 0x80000000 as "-2147483648", and the
    // unsigned reader's negation modulo 2^32 brings back the same bits.
    EXPECT_EQ(WStringToInt(PointerToWString(value)), value);
  }
}

}  // namespace
