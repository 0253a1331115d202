/*
 * Converts ScriptValues to and from a JSON wire form in which each value is an object with a
 * one-letter kind "k", a payload "v" and, for functions and other values, text "t", a text-failed
 * flag "e" and a number "n". Incoming text goes through the strict recursive JsonReader into a
 * Json tree, then ToScriptValue checks every field and builds the ScriptValue, failing whole on
 * any mismatch. Outgoing values are written straight into a string by WriteValue. NaN, infinities
 * and -0 travel as null or strings, since JSON numbers cannot carry them. ScriptCallFromJson reads
 * a call {"name","args"}; ScriptCallResultToJson writes {"handled","value","kept"}.
 */
#include "host/script/ScriptJson.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "common/text/Utf.h"
#include "host/script/ScriptDispatcher.h"

namespace {

// A parsed JSON value: only what the wire form needs.
struct Json {
  // type decides which of the other fields holds the value; the rest keep their defaults.
  enum Type { Null, Bool, Number, String, Array, Object } type = Null;
  bool boolean = false;
  double number = 0;
  std::u16string text;
  // An object's keys and values sit at the same index in document order; duplicate keys are all
  // kept.
  std::vector<Json> items;         // Array; Object: the members' values
  std::vector<std::u16string> keys;  // Object: the members' names

  // Linear search, so with duplicate keys the first wins: {"k":"i","k":"s"} reads as kind "i".
  const Json* Member(std::u16string_view name) const {
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == name) return &items[i];
    return nullptr;
  }
};

// A strict JSON reader (RFC 8259) with a bound on nesting.
class JsonReader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Exactly one value followed only by whitespace is accepted; "1 2" fails because at_ stops
  // before the "2".
  std::optional<Json> ReadDocument() {
    Json value;
    if (!ReadValue(value, 0)) return std::nullopt;
    SkipSpace();
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // Every value level of the wire form is an object holding an array.
  static constexpr int kMaxDepth = 2 * kMaxScriptJsonDepth + 4;

  // Only the four whitespace characters JSON allows are skipped.
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool Take(char c) {
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // No whitespace is skipped here, since ReadValue has already done it; on a match the word is
  // consumed, and e.g. "trueX" then fails on the trailing "X".
  bool TakeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // depth grows by one per nested container, so a document nested past kMaxDepth is refused before
  // the recursion goes further.
  bool ReadValue(Json& out, int depth) {
    if (depth > kMaxDepth) return false;
    SkipSpace();
    if (at_ >= text_.size()) return false;
    // Any first character not listed goes to ReadNumber, which rejects anything that is not a
    // number.
    switch (text_[at_]) {
      case '{':
        return ReadObject(out, depth);
      case '[':
        return ReadArray(out, depth);
      case '"':
        out.type = Json::String;
        return ReadString(out.text);
      case 't':
        out.type = Json::Bool;
        out.boolean = true;
        return TakeWord("true");
      case 'f':
        // boolean keeps its default false.
        out.type = Json::Bool;
        return TakeWord("false");
      case 'n':
        out.type = Json::Null;
        return TakeWord("null");
      default:
        out.type = Json::Number;
        return ReadNumber(out.number);
    }
  }

  // The '{' was already seen by ReadValue. "{}" is accepted, while a trailing comma fails because
  // a key must then start with '"'.
  bool ReadObject(Json& out, int depth) {
    out.type = Json::Object;
    ++at_;
    if (Take('}')) return true;
    do {
      std::u16string key;
      SkipSpace();
      // ReadString skips no whitespace, so it is skipped first.
      if (!ReadString(key) || !Take(':')) return false;
      Json value;
      if (!ReadValue(value, depth + 1)) return false;
      out.keys.push_back(std::move(key));
      out.items.push_back(std::move(value));
    } while (Take(','));
    return Take('}');
  }

  // "[]" is accepted; "[1,]" fails because the ']' after the comma goes to ReadNumber and has no
  // digits.
  bool ReadArray(Json& out, int depth) {
    out.type = Json::Array;
    ++at_;
    if (Take(']')) return true;
    do {
      Json value;
      if (!ReadValue(value, depth + 1)) return false;
      out.items.push_back(std::move(value));
    } while (Take(','));
    return Take(']');
  }

  // The JSON number grammar is checked by hand first: optional minus, an integer part without
  // leading zeros, and a fraction and exponent that each need a digit. "012" and "1." fail, "-0"
  // passes; only then is the span converted.
  bool ReadNumber(double& out) {
    const size_t start = at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const size_t intStart = at_;
    const size_t intDigits = digits();
    if (intDigits == 0 || (intDigits > 1 && text_[intStart] == '0')) return false;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (digits() == 0) return false;
    }
    // Converts exactly the checked span, e.g. "-1.5e3" gives -1500.
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, out);
    // "1e400" becomes HUGE_VAL and "-1e-400" becomes -0.0; a negative exponent is what marks the
    // underflow case.
    if (error == std::errc::result_out_of_range) {
      // Too large or too small for a double: the engine gives infinity or 0.
      const bool negative = text_[start] == '-';
      const bool tiny = text_.substr(start, at_ - start).find("e-") != std::string_view::npos ||
                        text_.substr(start, at_ - start).find("E-") != std::string_view::npos;
      out = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
      return true;
    }
    // The whole checked span must have been consumed by the conversion.
    return error == std::errc() && end == text_.data() + at_;
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Raw bytes are gathered in runs and converted from UTF-8 in one piece at each escape or at the
  // closing quote; escapes add UTF-16 units directly. Reaching the end without a closing quote
  // fails.
  bool ReadString(std::u16string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    // run marks where the raw bytes not yet converted start.
    size_t run = at_;  // start of the bytes not yet converted
    auto flush = [&] {
      out += Utf8ToWide(text_.substr(run, at_ - run));
    };
    while (at_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        flush();
        ++at_;
        return true;
      }
      // Unescaped control bytes are refused as JSON requires; bytes of 0x80 and above pass and are
      // converted as UTF-8 in the run.
      if (c < 0x20) return false;
      if (c != '\\') {
        ++at_;
        continue;
      }
      // The pending run is converted before the escape so the text keeps its order.
      flush();
      if (++at_ >= text_.size()) return false;
      const char escape = text_[at_++];
      switch (escape) {
        case '"': out += u'"'; break;
        case '\\': out += u'\\'; break;
        case '/': out += u'/'; break;
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'u': {
          if (at_ + 4 > text_.size()) return false;
          unsigned unit = 0;
          for (int i = 0; i < 4; ++i) {
            const int digit = Hex(text_[at_ + i]);
            if (digit < 0) return false;
            unit = unit << 4 | static_cast<unsigned>(digit);
          }
          at_ += 4;
          out += static_cast<char16_t>(unit);
          break;
        }
        default:
          return false;
      }
      // The next raw run starts after the escape.
      run = at_;
    }
    return false;
  }

  std::string_view text_;
  size_t at_ = 0;
};

// The range is half-open: with high 2147483648 the value 2147483648 itself is refused; NaN,
// infinities and fractions are refused too.
bool IsInteger(double value, double low, double high) {
  return std::isfinite(value) && value == std::trunc(value) && value >= low && value < high;
}

// "n": a number, null (NaN), "Infinity", "-Infinity" or "-0".
std::optional<double> NumberField(const Json* field) {
  // A missing "n" is read like null, as NaN.
  if (field == nullptr || field->type == Json::Null) return std::numeric_limits<double>::quiet_NaN();
  if (field->type == Json::Number) return field->number;
  if (field->type != Json::String) return std::nullopt;
  if (field->text == u"Infinity") return HUGE_VAL;
  if (field->text == u"-Infinity") return -HUGE_VAL;
  if (field->text == u"-0") return -0.0;
  return std::nullopt;
}

// Only these five class names are accepted; a missing, non-string or unknown "v" fails.
std::optional<ScriptOtherClass> OtherClass(const Json* field) {
  if (field == nullptr || field->type != Json::String) return std::nullopt;
  static constexpr std::pair<std::u16string_view, ScriptOtherClass> kClasses[] = {
      {u"null", ScriptOtherClass::Null},     {u"number", ScriptOtherClass::Number},
      {u"object", ScriptOtherClass::Object}, {u"symbol", ScriptOtherClass::Symbol},
      {u"bigint", ScriptOtherClass::BigInt},
  };
  for (const auto& [name, otherClass] : kClasses)
    if (field->text == name) return otherClass;
  return std::nullopt;
}

std::optional<ScriptValue> ToScriptValue(const Json& json, int depth);

// "t", "e" and "n" of a value that carries them.
bool ApplyTexts(const Json& json, ScriptValue& value, bool numberGiven) {
  // "t" must be a string and "e" a boolean when present. SetText is called only if either is
  // given, with empty text or a false flag for the absent one; "n" is read only when numberGiven.
  const Json* text = json.Member(u"t");
  const Json* failed = json.Member(u"e");
  if (text != nullptr && text->type != Json::String) return false;
  if (failed != nullptr && failed->type != Json::Bool) return false;
  if (text != nullptr || failed != nullptr)
    value.SetText(text != nullptr ? text->text : std::u16string(), failed != nullptr && failed->boolean);
  if (!numberGiven) return true;
  const std::optional<double> number = NumberField(json.Member(u"n"));
  if (!number) return false;
  value.SetNumber(*number);
  return true;
}

std::optional<ScriptValue> ToScriptValue(const Json& json, int depth) {
  // Each array level adds one to depth, so an array nested deeper than kMaxScriptJsonDepth is
  // refused.
  if (json.type != Json::Object || depth > kMaxScriptJsonDepth) return std::nullopt;
  const Json* kind = json.Member(u"k");
  const Json* v = json.Member(u"v");
  // "k" must be a single-character string; its character picks the case below.
  if (kind == nullptr || kind->type != Json::String || kind->text.size() != 1) return std::nullopt;
  const bool hasNumber = json.Member(u"n") != nullptr;
  switch (kind->text[0]) {
    case u'x':
      return ScriptValue::Undefined();
    case u'i':
      // An int32 must be whole and within the int32 range; the signbit test rejects -0, which has
      // its sign bit set but is not below zero, while 5.0 is accepted as 5.
      if (v == nullptr || v->type != Json::Number || !IsInteger(v->number, -2147483648.0, 2147483648.0) ||
          std::signbit(v->number) != (v->number < 0))
        return std::nullopt;
      return ScriptValue::Int32(static_cast<int32_t>(v->number));
    case u'u':
      // Any whole number from 0 up to 2^32-1 is accepted; -0 passes the range test and becomes 0.
      if (v == nullptr || v->type != Json::Number || !IsInteger(v->number, 0, 4294967296.0)) return std::nullopt;
      return ScriptValue::UInt32(static_cast<uint32_t>(v->number));
    case u'b':
      if (v == nullptr || v->type != Json::Bool) return std::nullopt;
      return ScriptValue::Bool(v->boolean);
    case u's': {
      if (v == nullptr || v->type != Json::String) return std::nullopt;
      ScriptValue value = ScriptValue::String(v->text);
      // A string's "n" is optional; when given it must be a valid number field.
      if (hasNumber) {
        const std::optional<double> number = NumberField(json.Member(u"n"));
        if (!number) return std::nullopt;
        value.SetNumber(*number);
      }
      return value;
    }
    // Each element is converted one level deeper; one bad element fails the whole array.
    case u'a': {
      if (v == nullptr || v->type != Json::Array) return std::nullopt;
      std::vector<ScriptValue> elements;
      elements.reserve(v->items.size());
      for (const Json& item : v->items) {
        std::optional<ScriptValue> element = ToScriptValue(item, depth + 1);
        if (!element) return std::nullopt;
        elements.push_back(std::move(*element));
      }
      ScriptValue value = ScriptValue::Array(std::move(elements));
      if (!ApplyTexts(json, value, hasNumber)) return std::nullopt;
      return value;
    }
    // The id must be a whole number below 2^53, the range in which a double holds every integer
    // exactly. "n" is always read, so a missing one gives NaN.
    case u'f': {
      const Json* id = json.Member(u"id");
      if (id == nullptr || id->type != Json::Number || !IsInteger(id->number, 0, 9007199254740992.0))
        return std::nullopt;
      ScriptValue value = ScriptValue::Function(static_cast<uint64_t>(id->number), {});
      if (!ApplyTexts(json, value, true)) return std::nullopt;
      return value;
    }
    // The NaN given here is replaced by the number from ApplyTexts, which is always read for this
    // kind.
    case u'o': {
      const std::optional<ScriptOtherClass> otherClass = OtherClass(v);
      if (!otherClass) return std::nullopt;
      ScriptValue value = ScriptValue::Other(*otherClass, {}, std::numeric_limits<double>::quiet_NaN());
      if (!ApplyTexts(json, value, true)) return std::nullopt;
      return value;
    }
    default:
      return std::nullopt;
  }
}

// Writing.

void WriteString(std::string& out, std::u16string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
  }
  out += '"';
}

// This writes the forms NumberField reads back: NaN as null, infinities and -0 as strings,
// anything else in to_chars' shortest round-trip form, which fits in 32 characters.
void WriteNumber(std::string& out, double number) {
  if (std::isnan(number)) {
    out += "null";
  } else if (std::isinf(number)) {
    out += number > 0 ? "\"Infinity\"" : "\"-Infinity\"";
  } else if (number == 0 && std::signbit(number)) {
    out += "\"-0\"";
  } else {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
  }
}

// "t" and "n" are always written, while "e" is written only when set, since a missing "e" reads
// back as false.
void WriteTexts(std::string& out, const ScriptValue& value) {
  out += ",\"t\":";
  WriteString(out, value.Text());
  if (value.TextFailed()) out += ",\"e\":true";
  out += ",\"n\":";
  WriteNumber(out, value.ToNumber());
}

// Strings are written without "n" and arrays without texts, although the reader accepts both.
void WriteValue(std::string& out, const ScriptValue& value) {
  switch (value.kind()) {
    case ScriptValueKind::Undefined:
      out += "{\"k\":\"x\"}";
      return;
    case ScriptValueKind::Int32:
      out += "{\"k\":\"i\",\"v\":" + std::to_string(value.ToInt32()) + "}";
      return;
    case ScriptValueKind::UInt32:
      out += "{\"k\":\"u\",\"v\":" + std::to_string(value.ToUint32()) + "}";
      return;
    case ScriptValueKind::Bool:
      out += value.ToBoolean() ? "{\"k\":\"b\",\"v\":true}" : "{\"k\":\"b\",\"v\":false}";
      return;
    case ScriptValueKind::String:
      out += "{\"k\":\"s\",\"v\":";
      WriteString(out, value.Text());
      out += '}';
      return;
    case ScriptValueKind::Array: {
      out += "{\"k\":\"a\",\"v\":[";
      bool first = true;
      for (const ScriptValue& element : value.Elements()) {
        if (!first) out += ',';
        first = false;
        WriteValue(out, element);
      }
      out += "]}";
      return;
    }
    case ScriptValueKind::Function:
      out += "{\"k\":\"f\",\"id\":" + std::to_string(value.FunctionId());
      WriteTexts(out, value);
      out += '}';
      return;
    case ScriptValueKind::Other: {
      // The array is indexed by the enum's underlying value, so its order must follow the
      // declaration order of ScriptOtherClass.
      static constexpr const char* kClassNames[] = {"null", "number", "object", "symbol", "bigint"};
      out += "{\"k\":\"o\",\"v\":\"";
      out += kClassNames[static_cast<int>(value.otherClass())];
      out += '"';
      WriteTexts(out, value);
      out += '}';
      return;
    }
  }
}

}  // namespace

// Any syntax error or wrong shape gives nullopt; the top value is converted at depth 0.
std::optional<ScriptValue> ScriptValueFromJson(std::string_view json) {
  const std::optional<Json> document = JsonReader(json).ReadDocument();
  if (!document) return std::nullopt;
  return ToScriptValue(*document, 0);
}

std::string ScriptValueToJson(const ScriptValue& value) {
  std::string out;
  WriteValue(out, value);
  return out;
}

// The result is a script source literal: WriteString's escapes are valid in such string literals
// too, and kinds not listed become "undefined".
std::string ScriptValueToLiteral(const ScriptValue& value) {
  switch (value.kind()) {
    case ScriptValueKind::String: {
      std::string out;
      WriteString(out, value.Text());
      return out;
    }
    case ScriptValueKind::Int32:
      return std::to_string(value.ToInt32());
    case ScriptValueKind::UInt32:
      return std::to_string(value.ToUint32());
    case ScriptValueKind::Bool:
      return value.ToBoolean() ? "true" : "false";
    default:
      return "undefined";
  }
}

// The top level must be an object with a string "name" and an array "args"; other members are
// ignored. Each argument starts at depth 0, and one bad argument refuses the whole call.
std::optional<ScriptCallRequest> ScriptCallFromJson(std::string_view json) {
  const std::optional<Json> document = JsonReader(json).ReadDocument();
  if (!document || document->type != Json::Object) return std::nullopt;
  const Json* name = document->Member(u"name");
  const Json* args = document->Member(u"args");
  if (name == nullptr || name->type != Json::String || args == nullptr || args->type != Json::Array)
    return std::nullopt;
  ScriptCallRequest request;
  request.name = name->text;
  request.args.reserve(args->items.size());
  for (const Json& item : args->items) {
    std::optional<ScriptValue> value = ToScriptValue(item, 0);
    if (!value) return std::nullopt;
    request.args.push_back(std::move(*value));
  }
  return request;
}

// E.g. a handled Int32 3 keeping functions 7 and 9 gives
// {"handled":true,"value":{"k":"i","v":3},"kept":[7,9]}.
std::string ScriptCallResultToJson(const ScriptCallResult& result) {
  std::string out = result.handled ? "{\"handled\":true,\"value\":" : "{\"handled\":false,\"value\":";
  WriteValue(out, result.value);
  out += ",\"kept\":[";
  for (size_t i = 0; i < result.keptFunctions.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(result.keptFunctions[i]);
  }
  out += "]}";
  return out;
}
