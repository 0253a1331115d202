#include "common/text/TextSplit.h"

#include <gtest/gtest.h>

namespace {

TEST(TextSplitTest, KeepsEmptyPieces) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> pieces;
  };
  const Case cases[] = {
      {u"", {}},
      {u",", {u"", u""}},
      {u"abc", {u"abc"}},
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a,", {u"a", u""}},
      {u",a", {u"", u"a"}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> pieces = {u"stale"};
    SplitString(c.text, u',', pieces);
    EXPECT_EQ(pieces, c.pieces);
  }
}

}  // namespace
