/*
 * Runs table-driven cases through RegexReplaceW and RegexReplaceCallbackW. One table is checked
 * against ECMAScript's global replace and another against code-point matching and ASCII-only case
 * folding. Further checks cover what a callback sees of its groups and that errors leave the text
 * as it was: bad patterns, matches Boost refuses as too costly and a throwing callback.
 * RegexWholeMatchW is checked to return nothing exactly when why is filled.
 */
#include "common/text/RegexReplace.h"

#include <gtest/gtest.h>

#include "common/text/Utf.h"

namespace {

struct Case {
  std::u16string pattern;
  RegexCase caseMode;
  std::u16string text;
  std::u16string replacement;
  std::u16string result;
};

// Each result is what ECMAScript's text.replace(new RegExp(pattern, "g"),
// replacement) gives.
const Case kEcmaScriptCases[] = {
    {u"a", RegexCase::Sensitive, u"banana", u"o", u"bonono"},
    {u"(\\w+)@(\\w+)", RegexCase::Sensitive, u"joe@host x", u"$2 at $1", u"host at joe x"},
    {u"b", RegexCase::Sensitive, u"abc", u"[$`|$&|$']", u"a[a|b|c]c"},
    {u"b", RegexCase::Sensitive, u"abc", u"$$", u"a$c"},
    {u"(b)", RegexCase::Sensitive, u"abc", u"$0 $1 $2 $01 $10 $", u"a$0 b $2 b b0 $c"},
    {u"(((((((((((x)))))))))))", RegexCase::Sensitive, u"x", u"$11|$12|$011|$1a", u"x|x2|x1|xa"},
    {u"(a)|(b)", RegexCase::Sensitive, u"ab", u"[$1|$2]", u"[a|][|b]"},
    {u"x*", RegexCase::Sensitive, u"abc", u"-", u"-a-b-c-"},
    {u"b*", RegexCase::Sensitive, u"abc", u"-", u"-a--c-"},
    {u"^a", RegexCase::Sensitive, u"a\na", u"X", u"X\na"},
    {u"a$", RegexCase::Sensitive, u"a\na", u"X", u"a\nX"},
    {u"a.b", RegexCase::Sensitive, u"a\nb a-b a\rb", u"X", u"a\nb X a\rb"},
    {u"A", RegexCase::Ignore, u"aA", u"x", u"xx"},
    {u"\\u4E2D", RegexCase::Sensitive, u"\u4E2D\u6587", u"x", u"x\u6587"},
    {u"(?<=a)b", RegexCase::Sensitive, u"ab cb", u"X", u"aX cb"},
    {u"\\bo", RegexCase::Sensitive, u"oo o", u"X", u"Xo X"},  // a later search still sees what precedes it
    {u"b", RegexCase::Sensitive, u"\u4E2D\U0001F600b", u"[$`]", u"\u4E2D\U0001F600[\u4E2D\U0001F600]"},
    {u"\\d+", RegexCase::Sensitive, u"a12b345", u"<$&>", u"a<12>b<345>"},
};

TEST(RegexReplaceTest, FollowsEcmaScriptReplace) {
  // In "$0 $1 $2 $01 $10 $" the pattern has one group, so "$0", "$2" and the last '$' stay
  // literal, "$01" is group 1 and "$10" falls back to group 1 then "0". With eleven groups "$1a"
  // is group 1 then "a".
  for (const Case& c : kEcmaScriptCases) {
    std::u16string text = c.text;
    std::string why;
    EXPECT_TRUE(RegexReplaceW(c.pattern, text, c.replacement, c.caseMode, &why)) << why;
    EXPECT_EQ(text, c.result) << std::string(c.pattern.begin(), c.pattern.end());
  }
}

// Where matching works on code points and folds ASCII only.
TEST(RegexReplaceTest, CodePointsAndAsciiCase) {
  // The escaped pair matches the emoji as one character, lone surrogates pass through untouched,
  // U+00C9 does not fold to U+00E9 and \w skips the CJK character.
  const Case cases[] = {
      {u".", RegexCase::Sensitive, u"\U0001F600a", u"[$&]", u"[\U0001F600][a]"},
      {u"\\uD83D\\uDE00", RegexCase::Sensitive, u"x\U0001F600", u"y", u"xy"},
      {u"x", RegexCase::Sensitive, u"\xD800x\xDC80", u"y", u"\xD800y\xDC80"},  // lone units survive
      {u"\u00E9", RegexCase::Ignore, u"\u00C9\u00E9", u"e", u"\u00C9e"},
      {u"\\w+", RegexCase::Sensitive, u"\u4E2Dab", u"X", u"\u4E2DX"},
  };
  for (const Case& c : cases) {
    std::u16string text = c.text;
    EXPECT_TRUE(RegexReplaceW(c.pattern, text, c.replacement, c.caseMode));
    EXPECT_EQ(text, c.result);
  }
}

TEST(RegexReplaceTest, CallbackSeesGroups) {
  std::u16string text = u"<$NAME(htmlentities)$|$name()$|$NAME$>";
  std::vector<std::u16string> filters;
  // The '(' is required and the ')' optional. "$NAME(htmlentities)$" and "$name()$" (matched under
  // Ignore) call back, the second with an empty but matched group 1, while "$NAME$" has no '(' and
  // is kept.
  ASSERT_TRUE(RegexReplaceCallbackW(
      u"\\$NAME\\((\\w*)\\)?\\$", text,
      [&](const RegexMatch& match, std::u16string& replacement) {
        EXPECT_EQ(match.size(), 2u);
        EXPECT_TRUE(match.Matched(1));
        filters.emplace_back(match.Str(1));
        replacement += u"v";
      },
      RegexCase::Ignore));
  EXPECT_EQ(text, u"<v|v|$NAME$>");
  EXPECT_EQ(filters, (std::vector<std::u16string>{u"htmlentities", u""}));
}

TEST(RegexReplaceTest, ErrorsLeaveTheTextUnchanged) {
  std::u16string text = u"abc";
  // An empty pattern is no error: true, and nothing changes.
  EXPECT_TRUE(RegexReplaceW(u"", text, u"x"));
  EXPECT_EQ(text, u"abc");

  std::string why;
  EXPECT_FALSE(RegexReplaceW(u"(", text, u"x", RegexCase::Sensitive, &why));
  EXPECT_EQ(text, u"abc");
  // rfind from position 0 returning 0 means why starts with the prefix.
  EXPECT_EQ(why.rfind("bad regular expression: ", 0), 0u) << why;

  // Catastrophic backtracking and a repeated group over a long text are
  // refused by Boost.Regex instead of running for ever or overflowing.
  struct Hostile {
    std::u16string pattern, text;
  };
  // A nested quantifier failing on the final "b" backtracks exponentially, and a repeated group
  // runs over 200000 units; Boost refuses both.
  const Hostile hostile[] = {
      {u"(a+)+$", std::u16string(40, u'a') + u"b"},
      {u"(a|b)*c", std::u16string(200000, u'a')},
  };
  for (const Hostile& h : hostile) {
    std::u16string long_text = h.text;
    why.clear();
    EXPECT_FALSE(RegexReplaceW(h.pattern, long_text, u"x", RegexCase::Sensitive, &why));
    EXPECT_EQ(long_text, h.text);
    EXPECT_EQ(why.rfind("regular expression failed: ", 0), 0u) << why;
  }
}

TEST(RegexReplaceTest, WholeMatch) {
  struct Case {
    std::u16string pattern, text;
    RegexCase caseMode;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {u"ab+", u"abbb", RegexCase::Sensitive, true},
      {u"ab+", u"abbbc", RegexCase::Sensitive, false},  // a match of a part is not enough
      {u"b+", u"abbb", RegexCase::Sensitive, false},
      {u"AB", u"ab", RegexCase::Sensitive, false},
      {u"AB", u"ab", RegexCase::Ignore, true},
      {u"", u"", RegexCase::Sensitive, true},
      {u"", u"a", RegexCase::Sensitive, false},
      {u"(", u"(", RegexCase::Sensitive, std::nullopt},
      {u"(a+)+$", std::u16string(40, u'a') + u"b", RegexCase::Sensitive, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(RegexWholeMatchW(c.pattern, c.text, c.caseMode, &why), c.expected) << WideToUtf8(c.pattern);
    // why is filled exactly when no answer comes back.
    EXPECT_EQ(why.empty(), c.expected.has_value()) << why;
  }
}

TEST(RegexReplaceTest, CallbackExceptionLeavesTextUnchanged) {
  std::u16string text = u"aaa";
  EXPECT_THROW(RegexReplaceCallbackW(u"a", text,
                                     [](const RegexMatch&, std::u16string&) { throw std::runtime_error("stop"); }),
               std::runtime_error);
  // The exception passes straight through and the text keeps its content, as it is assigned only
  // after the last match.
  EXPECT_EQ(text, u"aaa");
}

}  // namespace
