/*
 * Checks both escapers on mixed text, including UTF-8 bytes and a lone UTF-16 surrogate that pass
 * through unchanged, and on an empty string.
 */
#include "common/text/HtmlText.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlTextTest, Escapes) {
  std::string narrow = "a < b & \"c\" 'd'>\xE4\xB8\xAD";
  EXPECT_EQ(HtmlEscapeA(narrow), "a&nbsp;&lt;&nbsp;b&nbsp;&amp;&nbsp;&quot;c&quot;&nbsp;&apos;d&apos;&gt;\xE4\xB8\xAD");
  std::u16string wide = u"<\u4E2D \xDC81&>";
  EXPECT_EQ(HtmlEscapeW(wide), u"&lt;\u4E2D&nbsp;\xDC81&amp;&gt;");
  std::string empty;
  EXPECT_EQ(HtmlEscapeA(empty), "");
}

}  // namespace
