#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/ScriptValue.h"

// The JSON form in which script values travel between the page-side prelude
// and the program. One object per value:
//
//   {"k": kind, "v": value, "t": ToString text, "e": true, "n": ToNumber}
//
// kind: "x" undefined, "i" int32, "u" uint32, "s" string, "b" bool,
//   "a" array, "f" function, "o" other.
// "v": the number of "i" and "u", the text of "s", true/false of "b", the
//   element objects of "a" (nested arrays at most kMaxScriptJsonDepth deep),
//   and for "o" its class: "null", "number", "object", "symbol" or "bigint".
// "id": the page's table id of an "f" (a non-negative integer below 2^53).
// "t": ToString of the value (String(v)); needed for "a", "f" and "o",
//   derived from "v" when missing for the others.
// "e": present and true when ToString threw ("t" is then "").
// "n": ToNumber: a number, null for NaN, or one of the texts "Infinity",
//   "-Infinity", "-0"; needed for "s", "a", "f" and "o" (missing means NaN
//   for those, and the text's value for "s").
//
// Results go back in the same form ("k" and "v" only). The text written is
// ASCII: every character outside printable ASCII is written as \uXXXX, so
// texts with lone surrogates survive the trip.

inline constexpr int kMaxScriptJsonDepth = 32;

// Reads one value; nothing when the text is not a value of this form.
std::optional<ScriptValue> ScriptValueFromJson(std::string_view json);
std::string ScriptValueToJson(const ScriptValue& value);
// The value as a plain script literal, the way reports hand values to a page
// function: a string as a JSON string (ASCII, as above), an Int32 or UInt32
// as its decimal number, a bool as true or false; any other value as
// undefined.
std::string ScriptValueToLiteral(const ScriptValue& value);

// A call of a native function as the prelude sends it:
//   {"name": "zanka_ParseFile", "args": [value, ...]}
struct ScriptCallRequest {
  std::u16string name;
  std::vector<ScriptValue> args;
};
std::optional<ScriptCallRequest> ScriptCallFromJson(std::string_view json);

struct ScriptCallResult;
// The answer to the prelude:
//   {"handled": true, "value": value, "kept": [function ids]}
// With "handled" false the prelude's function returns undefined.
std::string ScriptCallResultToJson(const ScriptCallResult& result);
