/*
 * Checks that script values convert as the page's engine does, and that the argument readers take
 * only the kinds their flags allow. The first test runs a node script that prints values in the
 * JSON form, each with the engine's results, and compares them field by field; the second checks
 * the conversions of values built here; the third feeds the readers null, wrong-kind and edge
 * values and expects refusal rather than conversion.
 */
#include "host/script/ScriptValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>

#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptJson.h"

namespace {

// The page's own conversions, taken from the script engine (node) for a
// table of values: every value must convert here exactly as it does there.
TEST(ScriptValueTest, ConvertsAsTheScriptEngine) {
  const auto script = testing_support::SourceDir() / "tests" / "script" / "value_table.js";
  const testing_support::CommandOutput out = testing_support::RunCommand("node " + script.string());
  // A non-zero exit fails the test instead of skipping it, so node must be available wherever the
  // tests run.
  ASSERT_EQ(out.status, 0) << "node is needed for this test";
  std::istringstream lines(out.text);
  std::string wire, expected;
  int cases = 0;
  // The lines come in pairs: the value's JSON, then its expected ToInt32, ToUint32, ToBoolean,
  // whether ToString threw, and the ToString text as a JSON string.
  while (std::getline(lines, wire) && std::getline(lines, expected)) {
    ++cases;
    SCOPED_TRACE(wire);
    std::istringstream fields(expected);
    int64_t int32 = 0, uint32 = 0;
    std::string boolean, threw, textJson;
    fields >> int32 >> uint32 >> boolean >> threw;
    // Drops the one separator before the text, so the JSON string is read whole, spaces included.
    fields.get();
    std::getline(fields, textJson);
    // The expected text is decoded by wrapping it as a string value, so the same escapes apply to
    // it as on the wire.
    const std::optional<ScriptValue> text = ScriptValueFromJson("{\"k\":\"s\",\"v\":" + textJson + "}");
    ASSERT_TRUE(text);

    const std::optional<ScriptValue> value = ScriptValueFromJson(wire);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->ToInt32(), int32);
    EXPECT_EQ(value->ToUint32(), uint32);
    EXPECT_EQ(value->ToBoolean(), boolean == "true");
    EXPECT_EQ(value->TextFailed(), threw == "true");
    EXPECT_EQ(value->Text(), text->Text());
  }
  // A short or empty output from the script would otherwise pass with few or no comparisons.
  EXPECT_GT(cases, 80);
}

TEST(ScriptValueTest, ValuesMadeHereCarryTheirConversions) {
  // " 0x10 " trims to hex 16; "-1" wraps to 4294967295; the largest UInt32 reads as Int32 -1.
  EXPECT_EQ(ScriptValue::String(u" 0x10 ").ToInt32(), 16);
  EXPECT_EQ(ScriptValue::String(u"-1").ToUint32(), 4294967295u);
  EXPECT_EQ(ScriptValue::UInt32(4294967295u).ToInt32(), -1);
  EXPECT_EQ(ScriptValue::Int32(-7).Text(), u"-7");
  EXPECT_EQ(ScriptValue::Bool(true).ToInt32(), 1);
  EXPECT_EQ(ScriptValue::Array({ScriptValue::Int32(1), ScriptValue(), ScriptValue::String(u"x")}).Text(), u"1,,x");
  // The single element's text " 8 " is the array's text, and it trims to 8.
  EXPECT_EQ(ScriptValue::Array({ScriptValue::String(u" 8 ")}).ToInt32(), 8);
  EXPECT_EQ(ScriptValue().Text(), u"undefined");
  EXPECT_TRUE(std::isnan(ScriptValue().ToNumber()));
}

// Which kinds each reader takes: a wrong kind is a failure, not a conversion.
TEST(ScriptValueTest, ReadersAcceptTheirKindsOnly) {
  const ScriptValue text = ScriptValue::String(u"12");
  const ScriptValue negative = ScriptValue::Int32(-1);
  const ScriptValue positive = ScriptValue::Int32(5);
  const ScriptValue large = ScriptValue::UInt32(3000000000u);
  const ScriptValue half = ScriptValue::Other(ScriptOtherClass::Number, u"3.5", 3.5);
  const ScriptValue function = ScriptValue::Function(9, u"function f() {}");

  EXPECT_EQ(ReadString(&text), u"12");
  EXPECT_FALSE(ReadString(&positive));
  EXPECT_FALSE(ReadString(nullptr));
  EXPECT_EQ(ReadAnyText(&positive), u"5");
  EXPECT_EQ(ReadAnyText(&function), u"function f() {}");

  EXPECT_EQ(ReadInt32(&negative, kArgInt), -1);
  // With kArgUInt an unsigned value is taken and wrapped: 3000000000 - 2^32 = -1294967296; without
  // the flag it is refused.
  EXPECT_EQ(ReadInt32(&large, kArgInt | kArgUInt), -1294967296);
  EXPECT_FALSE(ReadInt32(&large, kArgInt));
  EXPECT_FALSE(ReadInt32(&text, kArgInt | kArgUInt));
  // A text is read only with kArgText; 3.5 is Other, and no flag takes it.
  EXPECT_EQ(ReadInt32(&text, kArgInt | kArgText), 12);
  EXPECT_FALSE(ReadInt32(&half, kArgInt | kArgUInt | kArgText));
  EXPECT_FALSE(ReadUInt32(&negative, kArgUInt | kArgText));
  EXPECT_EQ(ReadUInt32(&positive, kArgUInt), 5u);
  EXPECT_EQ(ReadUInt32(&large, kArgUInt), 3000000000u);
  // A text's number is taken only where 32 bits hold it: it must not wrap
  // to a small index. Text without a number reads 0, as the page has it.
  const struct {
    std::u16string text;
    std::optional<uint32_t> value;
  } texts[] = {
      {u"4294967295", 4294967295u}, {u"-2147483648", 2147483648u}, {u"abc", 0u},
      {u"4294967296", std::nullopt}, {u"1e10", std::nullopt},     {u"-2147483649", std::nullopt},
      {u"Infinity", std::nullopt},
  };
  for (const auto& t : texts) {
    const ScriptValue value = ScriptValue::String(t.text);
    EXPECT_EQ(ReadUInt32(&value, kArgText), t.value) << WideToUtf8(t.text);
    // ReadInt32 refuses exactly the texts ReadUInt32 refuses.
    EXPECT_EQ(ReadInt32(&value, kArgText).has_value(), t.value.has_value()) << WideToUtf8(t.text);
  }

  // ReadBool gives a result for a string; only the null pointer yields none.
  EXPECT_TRUE(ReadBool(&text));
  EXPECT_FALSE(ReadBool(nullptr));
  EXPECT_FALSE(ReadArray(&text));
  const ScriptValue list = ScriptValue::Array({text, positive});
  ASSERT_TRUE(ReadArray(&list));
  EXPECT_EQ(ReadArray(&list)->size(), 2u);

  // A Function gives a target by its id and a String one by its text; a number gives none.
  EXPECT_EQ(ReadCallback(&function), PageCallTarget(uint64_t{9}));
  EXPECT_EQ(ReadCallback(&text), PageCallTarget(std::u16string(u"12")));
  EXPECT_FALSE(ReadCallback(&positive));
  EXPECT_FALSE(ReadCallback(nullptr));
}

}  // namespace
