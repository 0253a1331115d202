/*
 * Checks the {fmt}-based wide formatting. Wide arguments of each accepted kind, a single char16_t
 * included, reach the result as given, and unpaired surrogates and pairs survive the trip through
 * UTF-8. Output strings are overwritten even by an empty result, and a run-time format error
 * leaves the output as it was.
 */
#include "common/text/TextFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFormatTest, WideArgumentsAndResults) {
  const std::u16string name = u"\u4E2D\u6587.img";
  const char16_t* pointer = u"p";
  EXPECT_EQ(MakeFormatStringW("WROKTHREAD {} exit({}), cleaned by WorkThreadManager", 1234u, -1),
            u"WROKTHREAD 1234 exit(-1), cleaned by WorkThreadManager");
  EXPECT_EQ(MakeFormatStringW("[{}|{:>4}|{}|{}|{}]", name, std::u16string_view(u"ab"), pointer, u"lit", u'c'),
            u"[\u4E2D\u6587.img|  ab|p|lit|c]");
  EXPECT_EQ(MakeFormatStringW("{:08X} {:.2f}", 0xBEEFu, 1.5), u"0000BEEF 1.50");
}

TEST(TextFormatTest, ReservedUnitsAndPairsSurvive) {
  const std::u16string odd = u"a\xDC81\U0001F600b";
  EXPECT_EQ(MakeFormatStringW("<{}>", odd), u"<" + odd + u">");
}

TEST(TextFormatTest, OutputStrings) {
  std::u16string wide = u"old";
  EXPECT_EQ(FormatStringW(wide, "{}-{}", 1, u"x"), u"1-x");
  EXPECT_EQ(FormatStringW(wide, "{}", u""), u"");  // an empty result is assigned too
  std::string narrow = "old";
  EXPECT_EQ(FormatStringA(narrow, "{} {}", u"\u4E2D", 2), "\xE4\xB8\xAD 2");
}

TEST(TextFormatTest, RunTimeErrorKeepsTheOutput) {
  std::u16string wide = u"old";
  // A dynamic width that is negative fails only when formatting.
  EXPECT_EQ(FormatStringW(wide, "{:{}}", 1, -5), u"old");
  // MakeFormatStringW's output starts empty, so the same failure gives an empty string.
  EXPECT_EQ(MakeFormatStringW("{:{}}", 1, -5), u"");
}

}  // namespace
