#include "common/text/TextReplace.h"

#include <gtest/gtest.h>

namespace {

TEST(TextReplaceTest, ReplaceAllNeverRescansInsertedText) {
  struct Case {
    std::u16string text, from, to, result;
  };
  const Case cases[] = {
      {u"aaa", u"a", u"aa", u"aaaaaa"},
      {u"aaa", u"aa", u"b", u"ba"},
      {u"abcabc", u"bc", u"", u"aa"},
      {u"abc", u"", u"x", u"abc"},
      {u"abc", u"x", u"y", u"abc"},
      {u"$NAME$.$NAME$", u"$NAME$", u"\u4E2D", u"\u4E2D.\u4E2D"},
  };
  for (const Case& c : cases) {
    std::u16string text = c.text;
    EXPECT_EQ(ReplaceAllW(text, c.from, c.to), c.result);
  }
}

TEST(TextReplaceTest, ReplaceCharReplacesEveryUnit) {
  std::u16string path = u"a\\b\\c";
  EXPECT_EQ(ReplaceCharW(path, u'\\', u'/'), u"a/b/c");
}

}  // namespace
