#include "common/reason/Reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

constexpr ReasonCode kPlain{"test.plain", "the file is empty"};
constexpr ReasonCode kOfFile{"test.ofFile", "cannot open {file}: {error}"};
constexpr ReasonCode kTwice{"test.twice", "{name} and {size} bytes, {name} again"};
constexpr ReasonCode kFrame{"test.frame", "frame {frame} of {name} is {size} bytes, {offset} from its end"};
constexpr ReasonCode kOuter{"test.outer", "the sprite \"{entry}\" cannot be rebuilt: {why}"};

// The value called name of a parsed reason.
ReasonValue ValueOf(const ParsedReason& reason, const std::string& name) {
  for (const auto& [n, value] : reason.values)
    if (n == name) return value;
  ADD_FAILURE() << "no value " << name;
  return {};
}

}  // namespace

TEST(Reason, SaysEveryKindOfValueInEnglish) {
  struct Case {
    const char* what;
    std::string reason;
    std::string english;
  };
  const Case cases[] = {
      {"no values", Reason(kPlain), "the file is empty"},
      {"text and the system's error", Reason(kOfFile, "/a/b.vro", Errno{ENOENT}),
       "cannot open /a/b.vro: no such file or directory"},
      {"wide text, a number, a placeholder met twice", Reason(kTwice, u"名字", 2760u),
       "名字 and 2760 bytes, 名字 again"},
      {"a reason inside a reason", Reason(kOuter, u"a.img", NestedReason{Reason(kOfFile, "x", Errno{EISDIR})}),
       "the sprite \"a.img\" cannot be rebuilt: cannot open x: is a directory"},
      {"an English text of another library inside", Reason(kOuter, "a.img", NestedReason{"bad data"}),
       "the sprite \"a.img\" cannot be rebuilt: bad data"},
      {"reasons amid other text", "Cannot open x: " + Reason(kPlain) + "; " + Reason(kPlain) + ".",
       "Cannot open x: the file is empty; the file is empty."},
      {"text that holds no reason", "plain words", "plain words"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReasonsInEnglish(c.reason), c.english);
  }
}

TEST(Reason, CarriesItsCodeAndNamedValues) {
  const std::string reason = Reason(kOuter, "a.img", NestedReason{Reason(kOfFile, "x", Errno{ENOENT})});
  const std::optional<ParsedReason> parsed = ParseReason(reason);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->code, "test.outer");
  EXPECT_EQ(parsed->english, kOuter.english);
  EXPECT_EQ(ValueOf(*parsed, "entry").text, "a.img");
  const ReasonValue why = ValueOf(*parsed, "why");
  ASSERT_EQ(why.kind, ReasonValue::Kind::kReason);
  EXPECT_TRUE(IsReason(why.text, kOfFile));
  const ReasonValue error = ValueOf(*ParseReason(why.text), "error");
  EXPECT_EQ(error.kind, ReasonValue::Kind::kErrno);
  EXPECT_EQ(error.errnoName, "ENOENT");
  EXPECT_EQ(error.text, "no such file or directory");
  EXPECT_EQ(EncodeReason(*parsed), reason);
  EXPECT_FALSE(IsReason(reason, kOfFile));
  EXPECT_FALSE(IsReason("the file is empty", kPlain));
}

// Numbers travel as numbers, so that the page writes them as it writes its
// own; a name made of digits stays the text it is.
TEST(Reason, ANumberTravelsAsANumberAndDigitsOfANameAsText) {
  const std::string reason = Reason(kFrame, Ordinal{41}, "2760", uint64_t{34612}, -12);
  const std::optional<ParsedReason> parsed = ParseReason(reason);
  ASSERT_TRUE(parsed);
  const auto number = [](const char* digits) { return ReasonValue{ReasonValue::Kind::kNumber, digits, {}}; };
  EXPECT_EQ(ValueOf(*parsed, "frame"), number("42"));
  EXPECT_EQ(ValueOf(*parsed, "name"), (ReasonValue{ReasonValue::Kind::kText, "2760", {}}));
  EXPECT_EQ(ValueOf(*parsed, "size"), number("34612"));
  EXPECT_EQ(ValueOf(*parsed, "offset"), number("-12"));
  EXPECT_EQ(EncodeReason(*parsed), reason);
  EXPECT_EQ(ReasonsInEnglish(reason), "frame 42 of 2760 is 34612 bytes, -12 from its end");
  for (const char* broken : {"", "-", "1-2", "--1"}) {
    EXPECT_FALSE(ParseReason(std::string("\x1Dtest.frame\x1E{size}\x1Fsize#") + broken + "\x1C")) << broken;
  }
}

// A name from a file or from the page may hold the encoding's own
// characters: it stays one value, word for word, and forges nothing.
TEST(Reason, AValueCannotForgeACodeOrBreakOut) {
  const std::string forged = std::string("x\x1C\x1Dtest.plain\x1E") + "forged\x1C\x1F" + "file=y\x1B" + "z";
  const std::string reason = Reason(kOfFile, forged, Errno{EACCES});
  const std::optional<ParsedReason> parsed = ParseReason(reason);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->code, "test.ofFile");
  ASSERT_EQ(parsed->values.size(), 2u);
  EXPECT_EQ(ValueOf(*parsed, "file").text, forged);
  EXPECT_EQ(ValueOf(*parsed, "error").errnoName, "EACCES");
  const std::string english = ReasonsInEnglish(reason);
  EXPECT_EQ(english.find_first_of("\x1C\x1D\x1E\x1F"), std::string::npos) << english;
  EXPECT_EQ(english, "cannot open xtest.plainforgedfile=y\x1Bz: permission denied");
}

// What is not a whole reason is said as text without the encoding's
// characters, and nesting deeper than any reason of ours is not followed.
TEST(Reason, BrokenOrDeepTextIsNoReason) {
  const std::string reason = Reason(kOuter, "a", NestedReason{Reason(kPlain)});
  for (size_t cut = 1; cut < reason.size(); ++cut) {
    const std::string part = reason.substr(0, cut);
    EXPECT_FALSE(ParseReason(part)) << cut;
    EXPECT_EQ(ReasonsInEnglish(part).find_first_of("\x1C\x1D\x1E\x1F"), std::string::npos) << cut;
  }
  std::string deep = Reason(kPlain);
  for (int i = 0; i < 40; ++i) deep = "\x1Dtest.outer\x1E{why}\x1Fwhy:" + deep + "\x1C";
  EXPECT_FALSE(ParseReason(deep));
  EXPECT_EQ(ReasonsInEnglish(deep).find_first_of("\x1C\x1D\x1E\x1F"), std::string::npos);
  EXPECT_EQ(ReasonsInEnglish(std::string(200000, '\x1D')), "");
  // Reasons put inside each other that deep keep their words: the inner
  // ones as English text.
  std::string nested = Reason(kPlain);
  for (int i = 0; i < 40; ++i) nested = Reason(kOuter, "a", NestedReason{nested});
  EXPECT_TRUE(ParseReason(nested));
  EXPECT_NE(ReasonsInEnglish(nested).find("cannot be rebuilt: the file is empty"), std::string::npos);
}

// Text from outside (a notice in an update server's manifest may be 16 MiB)
// can hold a reason whose template is brace upon brace: it is said in one
// pass, not looked through again from every brace.
TEST(Reason, ATemplateOfBracesIsSaidInOnePass) {
  const std::string braces(16u << 20, '{');
  EXPECT_EQ(ReasonsInEnglish("\x1Dtest.braces\x1E" + braces + "}\x1C"), braces + "}");
  const std::string mixed = "\x1Dtest.braces\x1E{a}{{a}" + braces + "\x1F" + "a=x\x1C";
  EXPECT_EQ(ReasonsInEnglish(mixed), "x{x" + braces);
}
