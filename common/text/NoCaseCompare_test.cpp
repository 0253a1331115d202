/*
 * Checks ASCII-only folding, the exact integers CompareNoCaseW returns, including its prefix and
 * embedded-NUL rules, the signed-byte and null-pointer behaviour of the narrow and NUL-terminated
 * forms, and that NoCaseLessW folds to lower case and works as a map ordering.
 */
#include "common/text/NoCaseCompare.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(NoCaseCompareTest, FoldsAsciiLettersOnly) {
  std::u16string text = u"abcXYZ_\u00E9\u00C9\uFF41";
  // ToUpperW changes text in place, so ToLowerW next folds the upper-cased text; the accented and
  // fullwidth letters stay as they are.
  EXPECT_EQ(ToUpperW(text), u"ABCXYZ_\u00E9\u00C9\uFF41");
  EXPECT_EQ(ToLowerW(text), u"abcxyz_\u00E9\u00C9\uFF41");
}

TEST(NoCaseCompareTest, CompareNoCaseWValues) {
  struct Case {
    std::u16string a, b;
    int result;
  };
  const Case cases[] = {
      {u"abc", u"ABC", 0},
      {u"", u"", 0},
      {u"abc", u"ABD", 'C' - 'D'},
      {u"ab", u"abc", -'c'},
      {u"abC", u"ab", 'C'},  // the next unit is not upper-cased
      {u"a_", u"aA", '_' - 'A'},
      {u"\u00E9", u"\u00C9", 0xE9 - 0xC9},  // only ASCII folds
      {std::u16string(u"ab\0", 3), u"ab", 1},  // an embedded NUL never compares equal
      {u"ab", std::u16string(u"ab\0", 3), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNoCaseW(c.a, c.b), c.result) << c.a.size() << " " << c.b.size();
  }
}

TEST(NoCaseCompareTest, NarrowAndNulTerminatedForms) {
  EXPECT_EQ(CompareNoCaseA("Last-Modified", "last-modified"), 0);
  EXPECT_EQ(CompareNoCaseA("a", nullptr), -1);
  // "A\x41" is "AA"; after the equal first pair, 0xE9 read as signed is -23, and -23 - 65 is -88.
  EXPECT_EQ(CompareNoCaseA("a\xE9", "A\x41"), static_cast<signed char>('\xE9') - 'A');
  // 0x80 read as signed is -128, so the longer text compares negative.
  EXPECT_LT(CompareNoCaseA("ab\x80", "ab"), 0);  // bytes count as signed
  EXPECT_EQ(CompareNoCaseA("ab", "abc"), -'c');
  EXPECT_EQ(CompareNoCaseWz(u"Content-Length", u"CONTENT-LENGTH"), 0);
  EXPECT_EQ(CompareNoCaseWz(u"a", nullptr), -1);
  EXPECT_EQ(CompareNoCaseWz(u"b", u"A"), 'B' - 'A');
}

TEST(NoCaseCompareTest, NoCaseLessFoldsToLowerCase) {
  const NoCaseLessW less;
  EXPECT_FALSE(less(u"Path", u"PATH"));
  EXPECT_FALSE(less(u"PATH", u"path"));
  EXPECT_TRUE(less(u"ab", u"ABC"));
  EXPECT_FALSE(less(u"ABC", u"ab"));
  // Folding to lower case puts '_' (0x5F) before the letters, folding to
  // upper case after them.
  EXPECT_TRUE(less(u"A_", u"AA"));
  EXPECT_EQ(CompareNoCaseW(u"A_", u"AA"), '_' - 'A');

  std::map<std::u16string, int, NoCaseLessW> map;
  map[u"Path"] = 1;
  // "PATH" finds the existing entry, which keeps the spelling "Path" and takes the new value.
  map[u"PATH"] = 2;
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.begin()->first, u"Path");
  // The lookup takes a view without building a string, because NoCaseLessW is transparent.
  EXPECT_EQ(map.find(std::u16string_view(u"pAtH"))->second, 2);
}

}  // namespace
