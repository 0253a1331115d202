#include "common/text/TextTrim.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTrimTest, WideWhiteSpaceTable) {
  for (const char16_t c : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r', u'\u00A0', u'\u1680', u'\u2000', u'\u200A',
                           u'\u2028', u'\u2029', u'\u202F', u'\u205F', u'\u3000'}) {
    EXPECT_TRUE(IsSpaceW(c)) << int(c);
  }
  for (const char16_t c : {u'a', u'\0', u'\u001C', u'\u001F', u'\u0085', u'\u00A1', u'\u200B', u'\uFEFF',
                           u'\u0100', u'\u3001'}) {
    EXPECT_FALSE(IsSpaceW(c)) << int(c);
  }
}

TEST(TextTrimTest, WideTrims) {
  struct Case {
    std::u16string text, left, right, both;
  };
  const Case cases[] = {
      {u"", u"", u"", u""},
      {u" \t\r\n", u"", u"", u""},
      {u"\u3000 a b\u00A0", u"a b\u00A0", u"\u3000 a b", u"a b"},
      {u"x", u"x", u"x", u"x"},
      {u"\u200Bx\u200B", u"\u200Bx\u200B", u"\u200Bx\u200B", u"\u200Bx\u200B"},
  };
  for (const Case& c : cases) {
    std::u16string left = c.text, right = c.text, both = c.text;
    EXPECT_EQ(TrimLeftW(left), c.left);
    EXPECT_EQ(TrimRightW(right), c.right);
    EXPECT_EQ(TrimW(both), c.both);
  }
}

TEST(TextTrimTest, NarrowTrimsAsciiWhiteSpaceOnly) {
  std::string text = "\t\n\v\f\r \xA0x y\xA0 \r\n";
  EXPECT_EQ(TrimLeftA(text), "\xA0x y\xA0 \r\n");
  EXPECT_EQ(TrimRightA(text), "\xA0x y\xA0");
  std::string blank = " \t ";
  EXPECT_EQ(TrimRightA(blank), "");
}

}  // namespace
