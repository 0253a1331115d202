/*
 * Builds script values and fixes their script-language conversions when they are made, so that
 * Text, ToInt32, ToUint32 and ToBoolean later only read stored fields. JsStringToNumber trims
 * script white space, then reads a 0x/0o/0b integer or a strict decimal literal; JsToUint32 and
 * JsToInt32 wrap a number modulo 2^32. Int32, UInt32 and Bool keep only their number and make
 * their text on demand, while String, Array, Function and Other keep a text. An Array holds its
 * elements through a shared pointer, so copying a value does not copy its element tree.
 */
#include "host/script/ScriptValue.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/text/NumberText.h"

namespace {

// 2^32, the modulus of ToUint32.
constexpr double kTwo32 = 4294967296.0;

// Elements() returns a reference, so values without elements need one lasting empty vector to
// refer to.
const std::vector<ScriptValue>& NoElements() {
  static const std::vector<ScriptValue> none;
  return none;
}

// StrWhiteSpaceChar of the script language: white space and line terminators.
bool IsJsSpace(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Letters count 10 to 35 in either case; anything else gives 99, which no radix reaches, so
// RadixInteger then returns NaN.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// The digits after a 0x, 0o or 0b prefix; NaN unless there is at least one
// and nothing else follows. Digits beyond 2^53 are added as the engine does,
// exactly while they fit and rounded after.
double RadixInteger(std::u16string_view digits, int radix) {
  if (digits.empty()) return std::nan("");
  double value = 0;
  for (char16_t c : digits) {
    const int digit = DigitValue(c);
    if (digit >= radix) return std::nan("");
    // Accumulated in double: "1F" in radix 16 gives 1*16+15 = 31.
    value = value * radix + digit;
  }
  return value;
}

// StrDecimalLiteral: sign, then Infinity or digits with a point and an
// exponent; nothing else.
double DecimalLiteral(std::u16string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  // The sign was skipped above, so the sign of text[0] is checked again: "-Infinity" gives
  // -HUGE_VAL.
  if (text.substr(i) == u"Infinity") return text[0] == u'-' ? -HUGE_VAL : HUGE_VAL;
  size_t digits = 0;
  auto skipDigits = [&] {
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) ++digits;
  };
  skipDigits();
  if (i < text.size() && text[i] == u'.') {
    ++i;
    skipDigits();
  }
  // digits counts both sides of the point, so "5." and ".5" pass, while "." and "+." are NaN.
  if (digits == 0) return std::nan("");
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    const size_t before = i;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    }
    // An exponent mark needs at least one digit: "1e" and "1e+" are NaN.
    if (i == before) return std::nan("");
  }
  // Trailing text such as "12px" is NaN; these checks also keep "inf", "nan" and hex forms, which
  // strtod would accept, from reaching it.
  if (i != text.size()) return std::nan("");
  // The text is ASCII now; strtod rounds correctly, as the engine does.
  std::string ascii(text.begin(), text.end());
  return std::strtod(ascii.c_str(), nullptr);
}

}  // namespace

// The cast brings values of 2^31 and above into int32 range: 4294967295 becomes -1.
int32_t JsToInt32(double number) { return static_cast<int32_t>(JsToUint32(number)); }

uint32_t JsToUint32(double number) {
  if (!std::isfinite(number)) return 0;
  // fmod keeps the dividend's sign: -1 stays -1 and adding 2^32 gives 4294967295; 4294967296.7
  // truncates to 2^32 and wraps to 0.
  double wrapped = std::fmod(std::trunc(number), kTwo32);
  if (wrapped < 0) wrapped += kTwo32;
  return static_cast<uint32_t>(wrapped);
}

double JsStringToNumber(std::u16string_view text) {
  while (!text.empty() && IsJsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsJsSpace(text.back())) text.remove_suffix(1);
  // Empty or all-space text is 0, not NaN.
  if (text.empty()) return 0;
  // Requiring more than two characters sends a bare "0x" to DecimalLiteral, where the x makes NaN;
  // a signed "-0x10" also goes there and is NaN.
  if (text.size() > 2 && text[0] == u'0') {
    switch (text[1]) {
      case u'x': case u'X':
        return RadixInteger(text.substr(2), 16);
      case u'o': case u'O':
        return RadixInteger(text.substr(2), 8);
      case u'b': case u'B':
        return RadixInteger(text.substr(2), 2);
      default:
        break;
    }
  }
  return DecimalLiteral(text);
}

ScriptValue ScriptValue::Int32(int32_t value) {
  ScriptValue v;
  v.kind_ = ScriptValueKind::Int32;
  v.number_ = value;
  return v;
}

ScriptValue ScriptValue::UInt32(uint32_t value) {
  ScriptValue v;
  v.kind_ = ScriptValueKind::UInt32;
  v.number_ = value;
  return v;
}

ScriptValue ScriptValue::String(std::u16string text) {
  ScriptValue v;
  v.kind_ = ScriptValueKind::String;
  // Computed once from the untrimmed text: " 0x10 " gives 16.
  v.number_ = JsStringToNumber(text);
  v.text_ = std::move(text);
  return v;
}

ScriptValue ScriptValue::Bool(bool value) {
  ScriptValue v;
  v.kind_ = ScriptValueKind::Bool;
  v.boolean_ = value;
  // Storing 1 or 0 lets ToInt32 of true give 1.
  v.number_ = value ? 1 : 0;
  return v;
}

ScriptValue ScriptValue::Array(std::vector<ScriptValue> elements) {
  ScriptValue v;
  v.kind_ = ScriptValueKind::Array;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i != 0) v.text_ += u',';
    // Undefined and null elements add only the comma: [1, undefined, "x"] gives "1,,x".
    if (!elements[i].IsUndefined() && !elements[i].IsNull()) v.text_ += elements[i].Text();
  }
  // The array's ToNumber is that of its joined text: [" 8 "] gives 8, while [1,2] gives "1,2" and
  // so NaN.
  v.number_ = JsStringToNumber(v.text_);
  v.elements_ = std::make_shared<const std::vector<ScriptValue>>(std::move(elements));
  return v;
}

// number_ keeps its default NaN, so a Function's ToInt32 and ToUint32 are 0.
ScriptValue ScriptValue::Function(uint64_t id, std::u16string text) {
  ScriptValue v;
  v.kind_ = ScriptValueKind::Function;
  v.functionId_ = id;
  v.text_ = std::move(text);
  return v;
}

ScriptValue ScriptValue::Other(ScriptOtherClass otherClass, std::u16string text, double number) {
  ScriptValue v;
  v.kind_ = ScriptValueKind::Other;
  v.otherClass_ = otherClass;
  v.text_ = std::move(text);
  // The number is taken as the page gave it, so -0 and NaN keep their exact form.
  v.number_ = number;
  return v;
}

bool ScriptValue::IsUInt() const {
  // An Int32 of 0 or more counts too, so IsUInt holds for any integer in [0, 2^32).
  return kind_ == ScriptValueKind::UInt32 || (kind_ == ScriptValueKind::Int32 && number_ >= 0);
}

std::u16string ScriptValue::Text() const {
  switch (kind_) {
    case ScriptValueKind::Undefined:
      return u"undefined";
    case ScriptValueKind::Int32:
      // These kinds format their stored number and never read text_.
      return ValueToWString(static_cast<int32_t>(number_));
    case ScriptValueKind::UInt32:
      return UIntToWString(static_cast<uint32_t>(number_));
    case ScriptValueKind::Bool:
      return boolean_ ? u"true" : u"false";
    default:
      return text_;
  }
}

int32_t ScriptValue::ToInt32() const { return JsToInt32(number_); }

uint32_t ScriptValue::ToUint32() const { return JsToUint32(number_); }

bool ScriptValue::ToBoolean() const {
  switch (kind_) {
    case ScriptValueKind::Undefined:
      return false;
    case ScriptValueKind::Int32:
    case ScriptValueKind::UInt32:
      return number_ != 0;
    case ScriptValueKind::String:
      // Only emptiness counts: "0" and " " are true.
      return !text_.empty();
    case ScriptValueKind::Bool:
      return boolean_;
    case ScriptValueKind::Array:
    case ScriptValueKind::Function:
      return true;
    case ScriptValueKind::Other:
      break;
  }
  // Reached only for Other; Object and Symbol fall through to true.
  switch (otherClass_) {
    case ScriptOtherClass::Null:
      return false;
    case ScriptOtherClass::Number:
      return number_ != 0 && !std::isnan(number_);
    case ScriptOtherClass::BigInt:
      // A BigInt is false only when its text is "0".
      return text_ != u"0";
    case ScriptOtherClass::Object:
    case ScriptOtherClass::Symbol:
      break;
  }
  return true;
}

const std::vector<ScriptValue>& ScriptValue::Elements() const { return elements_ ? *elements_ : NoElements(); }

// With failed true the value's ToString threw, and Text returns the given text, which the JSON
// form makes empty.
void ScriptValue::SetText(std::u16string text, bool failed) {
  text_ = std::move(text);
  textFailed_ = failed;
}

bool ScriptValue::operator==(const ScriptValue& other) const {
  // NaN is matched explicitly because NaN != NaN; signbit below then separates -0 from 0, which ==
  // alone treats as equal.
  const bool sameNumber = number_ == other.number_ || (std::isnan(number_) && std::isnan(other.number_));
  // The class is compared only for Other, since the other kinds never set it.
  return kind_ == other.kind_ && (kind_ != ScriptValueKind::Other || otherClass_ == other.otherClass_) &&
         boolean_ == other.boolean_ && textFailed_ == other.textFailed_ && functionId_ == other.functionId_ &&
         sameNumber && std::signbit(number_) == std::signbit(other.number_) && text_ == other.text_ &&
         Elements() == other.Elements();
}
