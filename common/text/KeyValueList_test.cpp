/*
 * Each case starts from a map holding a stale entry to show that it is cleared; results without
 * case are copied into a map with case so that the stored key spellings are compared too.
 */
#include "common/text/KeyValueList.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyValueListTest, NoCaseParser) {
  struct Case {
    std::u16string text;
    KeyValueMapW entries;  // keys as stored (first spelling)
  };
  const Case cases[] = {
      {u"", {}},
      {u" Name = x &NAME=y", {{u"Name", u"y"}}},
      {u"a=1&&b=2", {{u"a", u"1"}, {u"", u""}, {u"b", u"2"}}},
      {u"a=b=c", {{u"a", u"b=c"}}},
      {u"flag&x=", {{u"flag", u""}, {u"x", u""}}},
      {u"=v", {{u"", u"v"}}},
      {u"k=%41+b", {{u"k", u"%41+b"}}},
      {u"\u3000k\u3000= v ", {{u"k", u" v "}}},
  };
  for (const Case& c : cases) {
    KeyValueMapNoCaseW map = {{u"stale", u"1"}};
    ParseKeyValueListNoCase(c.text, map);
    EXPECT_EQ(KeyValueMapW(map.begin(), map.end()), c.entries);
  }
  KeyValueMapNoCaseW map;
  ParseKeyValueListNoCase(u"Path=1", map);
  EXPECT_EQ(map.at(u"PATH"), u"1");
}

TEST(KeyValueListTest, ParserWithGivenSeparators) {
  KeyValueMapW map = {{u"stale", u"1"}};
  // With case, "mode" and "Mode" are separate keys, and "mode:a:b" is cut at its first colon.
  ParseKeyValueList(u"pin:123,mode:a:b,Mode:c", u':', u',', map);
  EXPECT_EQ(map, (KeyValueMapW{{u"pin", u"123"}, {u"mode", u"a:b"}, {u"Mode", u"c"}}));
  // The two empty items at the end both become the one empty key.
  ParseKeyValueList(u"remote:x;size:12;;", u':', u';', map);
  EXPECT_EQ(map, (KeyValueMapW{{u"remote", u"x"}, {u"size", u"12"}, {u"", u""}}));
}

}  // namespace
