/*
 * Tests the JSON form of script values in both directions: each kind written and read back must
 * compare equal and stay printable ASCII, malformed or out-of-range objects must be refused, array
 * nesting must stop at kMaxScriptJsonDepth, and call requests and call results must read and write
 * in exactly the expected text. Equality here is ScriptValue's operator==, so every field of a
 * value, its number's sign and NaN included, has to survive the trip.
 */
#include "host/script/ScriptJson.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/script/ScriptDispatcher.h"

namespace {

// The list sits on the edge of each kind: the smallest Int32, the largest UInt32, a string with
// quote, backslash, newline, a non-ASCII letter, a surrogate pair and a lone surrogate, nested
// arrays, a function id of 2^53-1, and Other numbers -0, infinity, null and a NaN object.
TEST(ScriptJsonTest, EveryKindSurvivesTheTrip) {
  const std::vector<ScriptValue> values{
      ScriptValue(),
      ScriptValue::Int32(-2147483647 - 1),
      ScriptValue::UInt32(4294967295u),
      ScriptValue::String(u"a\"b\\c\n\u00e9\U0001F600\xD800 end"),  // a lone surrogate too
      ScriptValue::Bool(true),
      ScriptValue::Array({ScriptValue::Int32(1), ScriptValue::Array({ScriptValue::String(u"x")})}),
      ScriptValue::Function(9007199254740991u, u"function () {}"),
      ScriptValue::Other(ScriptOtherClass::Number, u"-0", -0.0),
      ScriptValue::Other(ScriptOtherClass::Number, u"Infinity", HUGE_VAL),
      ScriptValue::Other(ScriptOtherClass::Null, u"null", 0),
      ScriptValue::Other(ScriptOtherClass::Object, u"[object Object]", std::nan("")),
  };
  for (const ScriptValue& value : values) {
    const std::string json = ScriptValueToJson(value);
    SCOPED_TRACE(json);
    // Each byte must lie in 0x20 to 0x7E, so the newline, the non-ASCII letter and both surrogates
    // must come out as escapes.
    for (unsigned char c : json) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
    const std::optional<ScriptValue> back = ScriptValueFromJson(json);
    ASSERT_TRUE(back);
    // The comparison checks the sign of zero and treats NaN as equal to NaN, so -0 must come back
    // as -0 and the NaN object must still match.
    EXPECT_EQ(*back, value);
  }
}

// Each text breaks the form in a visible way: no value, an Int32 out of range, fractional or -0, a
// UInt32 out of range, a wrong type of "v", "NaN" as an "n" text, a function without a usable id,
// an unknown class or kind, an array element that is not a value object, trailing text, a short
// escape, a raw tab, a leading zero or a trailing comma.
TEST(ScriptJsonTest, RefusesWhatIsNotAValue) {
  const char* const refused[] = {
      "",
      "{}",
      "[]",
      "{\"k\":\"i\"}",
      "{\"k\":\"i\",\"v\":2147483648}",
      "{\"k\":\"i\",\"v\":1.5}",
      "{\"k\":\"i\",\"v\":-0}",
      "{\"k\":\"u\",\"v\":-1}",
      "{\"k\":\"u\",\"v\":4294967296}",
      "{\"k\":\"s\",\"v\":1}",
      "{\"k\":\"s\",\"v\":\"a\",\"n\":\"NaN\"}",
      "{\"k\":\"b\",\"v\":\"true\"}",
      "{\"k\":\"f\"}",
      "{\"k\":\"f\",\"id\":-1}",
      "{\"k\":\"o\",\"v\":\"thing\"}",
      "{\"k\":\"a\",\"v\":[1]}",
      "{\"k\":\"z\"}",
      "{\"k\":\"x\"} x",
      "{\"k\":\"s\",\"v\":\"\\ud83\"}",
      "{\"k\":\"s\",\"v\":\"tab\there\"}",
      "{\"k\":\"i\",\"v\":01}",
      "{\"k\":\"i\",\"v\":1,}",
  };
  for (const char* json : refused) EXPECT_FALSE(ScriptValueFromJson(json)) << json;
}

TEST(ScriptJsonTest, NestingIsBounded) {
  // nested(d) wraps one undefined value in d arrays: 32 levels read, 33 are refused, and so is a
  // long run of bare brackets.
  auto nested = [](int depth) {
    std::string json;
    for (int i = 0; i < depth; ++i) json += "{\"k\":\"a\",\"v\":[";
    json += "{\"k\":\"x\"}";
    for (int i = 0; i < depth; ++i) json += "]}";
    return json;
  };
  EXPECT_TRUE(ScriptValueFromJson(nested(kMaxScriptJsonDepth)));
  EXPECT_FALSE(ScriptValueFromJson(nested(kMaxScriptJsonDepth + 1)));
  EXPECT_FALSE(ScriptValueFromJson(std::string(100000, '[')));
}

TEST(ScriptJsonTest, CallsAndResults) {
  const std::optional<ScriptCallRequest> call = ScriptCallFromJson(
      R"({"name":"zanka_ParseFile","args":[{"k":"s","v":"/a/\u00e9.vro"},{"k":"f","id":3,"t":"f","n":null}]})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->name, u"zanka_ParseFile");
  ASSERT_EQ(call->args.size(), 2u);
  EXPECT_EQ(call->args[0].Text(), u"/a/\u00e9.vro");
  EXPECT_EQ(call->args[1].FunctionId(), 3u);
  // One bad argument refuses the whole call, and so does a missing name.
  EXPECT_FALSE(ScriptCallFromJson(R"({"name":"x","args":[{"k":"q"}]})"));
  EXPECT_FALSE(ScriptCallFromJson(R"({"args":[]})"));

  ScriptCallResult result{true, ScriptValue::Array({ScriptValue::String(u"a"), ScriptValue::UInt32(7)}), {3, 4}};
  EXPECT_EQ(ScriptCallResultToJson(result),
            R"({"handled":true,"value":{"k":"a","v":[{"k":"s","v":"a"},{"k":"u","v":7}]},"kept":[3,4]})");
  // A default result is unhandled, its undefined value is written as {"k":"x"} with no "t" or "n",
  // and kept is an empty array; kept ids keep their order, as 3,4 above shows.
  EXPECT_EQ(ScriptCallResultToJson({}), R"({"handled":false,"value":{"k":"x"},"kept":[]})");
}

}  // namespace
