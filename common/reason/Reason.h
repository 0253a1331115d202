#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Why something failed, said so that the page can put it into the user's
// language.
//
// A reason is a stable code with its values (names, numbers, the system's
// error, or another reason). It travels as a std::string through the
// program's usual channels (LastError(), Fail(), ExplainFailure, the
// reports), encoded with five control characters that no value can carry:
//
//   reason := GS code RS english { US name value } FS
//   value  := "=" text | "#" number | ":" reason | "!" errno-name RS text
//
// GS = U+001D, RS = U+001E, US = U+001F, FS = U+001C. The code is made of
// ASCII letters, digits, '.' and '_'; english is the code's English template,
// kept for the debug output and as the words of a code the page does not
// know; a name is one of the template's placeholders ({name}), in the order
// of their first appearance. In english and in a text value the characters
// U+001B to U+001F are written as ESC (U+001B) followed by the character plus
// 0x40 ('[', '\', ']', '^', '_'), so a name taken from a file or from the page
// can neither end its value nor forge a code. A number (a count, a size, a
// position) travels as decimal digits with an optional '-', so that the page
// writes it as it writes its other numbers; a name made of digits stays
// text. The system's error travels as its symbolic name (ENOENT) with
// strerror's text.
//
// The page (ui/pack/app/reasons.js) finds reasons anywhere in a text and
// says them from its string tables; ReasonsInEnglish does the same in
// English for the debug output, messages and tests.
//
// To add a reason:
//  1. Put a ReasonCode in the catalogue of the layer where it arises
//     (common/reason/CommonReasons.h, formats/reason/FormatReasons.h,
//     host/reason/HostReasons.h): a code "topic.what" and an English template
//     that names its values as {placeholders}: a short clause that names what
//     failed, the value and why.
//  2. Say it: Fail(Reason(reasons::kTopicWhat, value, ...)), with one value for
//     each placeholder, in the order they first appear in the template (the
//     count is checked when compiling). A value is text (UTF-8 or UTF-16), an
//     integer, Ordinal{index} (a frame or palette: the user counts from 1),
//     NestedReason{anotherReason} or Errno{errno}.
//  3. Give the code its words in ui/pack/app/strings/en.js and zh.js (key
//     "why.<code>", the same placeholders); ui/test/reasons.test.js reads the
//     catalogues and fails while a code lacks them.

// A reason's stable code and its English template.
struct ReasonCode {
  std::string_view code;
  std::string_view english;
};

// A value that is itself a reason. Text that is not exactly one reason (an
// English text of another library, say) is kept as text, in English.
struct NestedReason {
  std::string_view reason;
};

// The system's error number (errno).
struct Errno {
  int number;
};

// A position counted from 0 (a frame, a palette, a source), said as the
// user counts them, from 1.
struct Ordinal {
  uint64_t index;
};

// One value of a reason, as it travels.
struct ReasonValue {
  enum class Kind { kText, kNumber, kReason, kErrno };
  Kind kind = Kind::kText;
  std::string text;       // kText: the text; kNumber: its decimal digits; kReason: the encoded reason;
                          // kErrno: strerror's text
  std::string errnoName;  // kErrno: "ENOENT"
  bool operator==(const ReasonValue&) const = default;
};

ReasonValue ReasonValueOf(std::string_view text);
ReasonValue ReasonValueOf(std::u16string_view text);
ReasonValue ReasonValueOf(NestedReason reason);
ReasonValue ReasonValueOf(Errno error);
ReasonValue ReasonValueOf(Ordinal position);
inline ReasonValue ReasonValueOf(const ReasonValue& value) { return value; }
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
ReasonValue ReasonValueOf(T number) {
  return {ReasonValue::Kind::kNumber, std::to_string(number), {}};
}

namespace reason_detail {

// The number of distinct placeholders of english; -1 when english is not a
// well-formed template (a brace without its partner, an empty or odd name).
consteval int PlaceholderCount(std::string_view english) {
  std::string_view names[32];
  int count = 0;
  for (size_t i = 0; i < english.size(); ++i) {
    if (english[i] == '}') return -1;
    if (english[i] != '{') continue;
    const size_t end = english.find('}', i);
    if (end == std::string_view::npos || end == i + 1) return -1;
    const std::string_view name = english.substr(i + 1, end - i - 1);
    for (char c : name)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return -1;
    bool seen = false;
    for (int n = 0; n < count; ++n) seen = seen || names[n] == name;
    if (!seen) {
      if (count == 32) return -1;
      names[count++] = name;
    }
    i = end;
  }
  return count;
}

consteval bool IsCode(std::string_view code) {
  if (code.empty()) return false;
  for (char c : code)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
      return false;
  return true;
}

// A code checked, when compiling, against the values given with it.
template <typename... Values>
struct CheckedCode {
  consteval CheckedCode(const ReasonCode& reason) : code(reason) {
    if (!IsCode(reason.code)) throw "a reason code is made of letters, digits, '.' and '_'";
    if (PlaceholderCount(reason.english) != static_cast<int>(sizeof...(Values)))
      throw "a reason takes one value for each placeholder of its template";
  }
  const ReasonCode& code;
};

std::string Encode(std::string_view code, std::string_view english, std::vector<ReasonValue> values);

}  // namespace reason_detail

// The reason code with values, encoded (see above).
template <typename... Values>
std::string Reason(reason_detail::CheckedCode<std::type_identity_t<Values>...> code, const Values&... values) {
  return reason_detail::Encode(code.code.code, code.code.english, {ReasonValueOf(values)...});
}

// The same for a code that a template takes as its parameter
// (template <const ReasonCode& what> ... Reason<what>(values...)), checked
// the same way.
template <const ReasonCode& code, typename... Values>
std::string Reason(const Values&... values) {
  return Reason<Values...>(code, values...);
}

// One reason taken apart: its code, English template and named values.
struct ParsedReason {
  std::string code;
  std::string english;
  std::vector<std::pair<std::string, ReasonValue>> values;
};

// text taken apart when it is exactly one well-formed reason.
std::optional<ParsedReason> ParseReason(std::string_view text);

// A reason put together again (a parsed one, changed).
std::string EncodeReason(const ParsedReason& reason);

// Whether text is exactly one reason of the given code.
bool IsReason(std::string_view text, const ReasonCode& code);

// text with every reason in it said in English (the values put into their
// templates, nested reasons too, the system's errors as strerror says them);
// any other text is kept as it is. The encoding's characters never remain.
std::string ReasonsInEnglish(std::string_view text);
std::u16string ReasonsInEnglish(std::u16string_view text);
