/*
 * Checks ShownText on empty text, line breaks, escape and C1 controls, text at and past the limit,
 * and a pair at the cut.
 */
#include "common/text/ShownText.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownText, QuotedWithControlsVisibleAndCutWhenLong) {
  const std::u16string long120(120, u'a');
  struct Case {
    std::u16string text;
    std::string shown;
  };
  // With 119 'a' the pair takes units 119 and 120, so a cut at 120 would end on its high half and
  // falls back to 119.
  const Case cases[] = {
      {u"", "\"\""},
      {u"Movra\r\nAll is well", "\"Movra\\x0D\\x0AAll is well\""},
      {u"\x1b]0;x\a\u0085", "\"\\x1B]0;x\\x07\\x85\""},
      {long120, "\"" + std::string(120, 'a') + "\""},
      {long120 + u"b", "\"" + std::string(120, 'a') + "\"..."},
      {std::u16string(2000000, u'z'), "\"" + std::string(120, 'z') + "\"..."},
      // A character of two units at the cut goes whole.
      {std::u16string(119, u'a') + u"\U0001F600" + u"b", "\"" + std::string(119, 'a') + "\"..."},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.text), c.shown) << c.shown.substr(0, 40);
}

}  // namespace
