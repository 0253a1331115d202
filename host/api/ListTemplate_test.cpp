/*
 * Checks ListTemplateExpander against a reference built from the text library's regular
 * expressions, over hand-picked and random texts, and checks ApplyListFilter alone. Reference runs
 * the expander's three steps in turn: each placeholder in list order, then removal of leftover
 * "$...$", then "$$" to "$". ValueOf's values bring placeholders and dollar signs into the text,
 * so the ordering rules get exercised.
 */
#include "host/api/ListTemplate.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "common/text/RegexReplace.h"
#include "common/text/TextReplace.h"
#include "common/text/Utf.h"

namespace {

// The tests rest on this order: NAME precedes SIZE, so the "$SIZE$" that NAME's value brings is
// expanded when unfiltered, and PARAM is last, so the "$NAME()$" it brings is never expanded and
// step 2 removes it.
constexpr std::array<ListPlaceholder, 4> kPlaceholders{{
    {u"INDEX", ListPlaceholder::kPlain},
    {u"NAME", ListPlaceholder::kFiltered},
    {u"SIZE", ListPlaceholder::kPlain},
    {u"PARAM", ListPlaceholder::kFiltered},
}};

// Values that bring placeholders, dollar signs and characters the filters
// change into the text.
std::u16string ValueOf(size_t i) {
  switch (i) {
    case 0: return u"7";
    case 1: return u"a b$SIZE$<&>\u4E2D";
    case 2: return u"$$12";
    default: return u"$NAME()$ p";
  }
}

// The expansion as the regular expressions of the text library do it, step
// by step.
std::u16string Reference(std::u16string text) {
  for (size_t i = 0; i < kPlaceholders.size(); ++i) {
    const ListPlaceholder& p = kPlaceholders[i];
    if (p.form == ListPlaceholder::kPlain) {
      ReplaceAllW(text, u"$" + std::u16string(p.word) + u"$", ValueOf(i));
      continue;
    }
    // The optional "\)" also accepts the "$WORD(filter$" form; group 1 is the filter word, and
    // RegexCase::Ignore lets the word's letter case not count.
    const std::u16string pattern = u"\\$" + std::u16string(p.word) + u"\\((\\w*)\\)?\\$";
    EXPECT_TRUE(RegexReplaceCallbackW(
        pattern, text,
        [&](const RegexMatch& match, std::u16string& out) {
          out = ValueOf(i);
          ApplyListFilter(match.Str(1), out);
        },
        RegexCase::Ignore));
  }
  EXPECT_TRUE(RegexReplaceW(u"\\$[^\\$]+\\$", text, u""));
  return ReplaceAllW(text, u"$$", u"$");
}

// One expander for every text, as for the items of a list.
std::u16string Expand(std::u16string_view templateText) {
  // Static, so any state left in the reused buffers from one text would show in the next.
  static ListTemplateExpander expander(kPlaceholders);
  // The leading ">" checks that Expand appends to out instead of overwriting it; substr(1) drops
  // it again.
  std::u16string out = u">";
  expander.Expand(templateText, [](size_t i, std::u16string& value) { value = ValueOf(i); }, out);
  return out.substr(1);
}

TEST(ListTemplate, ExpandsAsTheRegularExpressionsDo) {
  const std::u16string cases[] = {
      u"",
      u"no placeholders",
      u"$INDEX$:$NAME$:$NAME()$:$name(encodeURI)$:$Name(htmlentities$:$NAME(other)$\n",
      u"$index$ $SIZE$ $PARAM(ENCODEURI)$ $$ $$$ $ $x y$ $NAME(a-b)$ $NAME(_9)$",
      u"$INDEX$INDEX$ $$INDEX$$ $NAME(($ $NAME())$ $NAME($$",
      u"\u4E2D$INDEX$\U0001F600$UNKNOWN$\n$",
  };
  for (const std::u16string& text : cases) EXPECT_EQ(Expand(text), Reference(text)) << WideToUtf8(text);

  // Random texts built from the pieces that the matchers look at.
  const std::u16string pieces[] = {u"$", u"$$", u"INDEX", u"NAME", u"name", u"SIZE", u"PARAM", u"(", u")",
                                   u"encodeURI", u"htmlentities", u"x", u" ", u"\u4E2D", u"\n"};
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::u16string text;
    // The fixed seed builds the same 3000 texts on every run, each of 0 to 13 pieces.
    const int length = static_cast<int>(random() % 14);
    for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
    ASSERT_EQ(Expand(text), Reference(text)) << WideToUtf8(text);
  }
}

TEST(ListTemplate, AsksForEachValueOnlyWhenItsPlaceholderOccurs) {
  std::vector<size_t> asked;
  std::u16string out;
  ListTemplateExpander(kPlaceholders)
      .Expand(u"$SIZE$ $SIZE$ $name(x)$",
              [&](size_t i, std::u16string& value) {
                asked.push_back(i);
                value = u"v";
              },
              out);
  EXPECT_EQ(out, u"v v v");
  // NAME (1) is asked before SIZE (2) because placeholders go in list order; SIZE is asked once
  // for two occurrences, INDEX and PARAM not at all, and the unknown filter x leaves "v".
  EXPECT_EQ(asked, (std::vector<size_t>{1, 2}));
}

// What a filter put in is never expanded again; an unfiltered value is.
TEST(ListTemplate, OnlyUnfilteredValuesAreExpandedAgain) {
  // In the third piece SIZE turns "$SIZE$" into "$$12", and step 3 makes that "$12".
  EXPECT_EQ(Expand(u"$NAME(htmlentities)$|$NAME(encodeURI)$|$NAME()$"),
            u"a&nbsp;b&#36;SIZE&#36;&lt;&amp;&gt;\u4E2D|a%20b%24SIZE%24%3C%26%3E%E4%B8%AD|a b$12<&>\u4E2D");
}

TEST(ListTemplate, Filters) {
  const struct {
    std::u16string_view word, value, expected;
  } cases[] = {
      {u"encodeURI", u"a b/\u4E2D.img", u"a%20b%2F%E4%B8%AD.img"},
      {u"encodeURI", u"$NAME()$", u"%24NAME()%24"},
      {u"htmlentities", u"$NAME()$ $$", u"&#36;NAME()&#36;&nbsp;&#36;&#36;"},
      {u"ENCODEuri", u"(x)!", u"(x)!"},
      {u"htmlentities", u"<a href='x'>&\"", u"&lt;a&nbsp;href=&apos;x&apos;&gt;&amp;&quot;"},
      {u"", u"a b", u"a b"},
      {u"unknown", u"a b", u"a b"},
  };
  for (const auto& c : cases) {
    std::u16string value(c.value);
    ApplyListFilter(c.word, value);
    EXPECT_EQ(value, c.expected) << WideToUtf8(c.word);
  }
}

}  // namespace
