#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The kinds of value the page passes to a native function, as the page-side
// prelude classifies them.
enum class ScriptValueKind : uint8_t {
  Undefined,
  Int32,     // a number that is an integer in [-2^31, 2^31) and not -0
  UInt32,    // an integer in [2^31, 2^32)
  String,
  Bool,
  Array,     // elements in index order
  Function,  // kept in the page's function table under an id for this call
  Other,     // every other value: other numbers (3.5, NaN, -0), null, objects, symbols, big integers
};

// What an Other value is, as far as the conversions need to know.
enum class ScriptOtherClass : uint8_t { Null, Number, Object, Symbol, BigInt };

// One value of the page, with what the conversions of the script language
// need, so that they are computed here exactly as the page would:
// - its ToString text (String(v)); for a value whose conversion throws (a
//   symbol, an object whose toString throws) the text is empty and
//   TextFailed() is true;
// - its ToNumber (NaN where the conversion throws).
// Values made here (results) compute both themselves.
class ScriptValue {
 public:
  // Undefined.
  ScriptValue() = default;

  static ScriptValue Undefined() { return {}; }
  static ScriptValue Int32(int32_t value);
  static ScriptValue UInt32(uint32_t value);
  static ScriptValue String(std::u16string text);
  static ScriptValue Bool(bool value);
  // The text is the elements' texts joined with ',' (undefined and null
  // elements as empty text), as the page writes an array.
  static ScriptValue Array(std::vector<ScriptValue> elements);
  static ScriptValue Function(uint64_t id, std::u16string text);
  static ScriptValue Other(ScriptOtherClass otherClass, std::u16string text, double number);

  ScriptValueKind kind() const { return kind_; }
  bool IsUndefined() const { return kind_ == ScriptValueKind::Undefined; }
  bool IsString() const { return kind_ == ScriptValueKind::String; }
  bool IsArray() const { return kind_ == ScriptValueKind::Array; }
  bool IsFunction() const { return kind_ == ScriptValueKind::Function; }
  // As the page's engine asks: an Int32 value; a value in [0, 2^32).
  bool IsInt() const { return kind_ == ScriptValueKind::Int32; }
  bool IsUInt() const;
  bool IsNull() const { return kind_ == ScriptValueKind::Other && otherClass_ == ScriptOtherClass::Null; }
  ScriptOtherClass otherClass() const { return otherClass_; }

  // ToString: the text of a String, the page's text of anything else.
  std::u16string Text() const;
  bool TextFailed() const { return textFailed_; }
  // ToNumber.
  double ToNumber() const { return number_; }
  // ToInt32 and ToUint32 of ToNumber (NaN and infinities give 0, others
  // truncate and wrap modulo 2^32).
  int32_t ToInt32() const;
  uint32_t ToUint32() const;
  // ToBoolean: false for undefined, null, false, +-0, NaN and the empty
  // text; true for every other value, objects and functions included.
  bool ToBoolean() const;

  // The elements of an Array, empty for anything else.
  const std::vector<ScriptValue>& Elements() const;
  // The page's id of a Function, 0 for anything else.
  uint64_t FunctionId() const { return kind_ == ScriptValueKind::Function ? functionId_ : 0; }

  // For a value read from the page: the texts the page gave.
  void SetText(std::u16string text, bool failed);
  void SetNumber(double number) { number_ = number; }

  bool operator==(const ScriptValue& other) const;

 private:
  ScriptValueKind kind_ = ScriptValueKind::Undefined;
  ScriptOtherClass otherClass_ = ScriptOtherClass::Object;
  bool boolean_ = false;
  bool textFailed_ = false;
  uint64_t functionId_ = 0;
  double number_ = std::numeric_limits<double>::quiet_NaN();
  std::u16string text_;  // for String, Array, Function and Other
  std::shared_ptr<const std::vector<ScriptValue>> elements_;
};

// The conversions of the script language on a number.
int32_t JsToInt32(double number);
uint32_t JsToUint32(double number);
// ToNumber of a text: white space around, decimal (with exponent),
// "Infinity", 0x/0o/0b integers; anything else NaN; empty text 0.
double JsStringToNumber(std::u16string_view text);
