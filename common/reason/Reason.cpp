/*
 * Builds, reads and says reasons in the encoding described in Reason.h. Encode pairs a code's
 * values with its template's placeholders, and EncodeReason frames them with the control
 * characters, escaping any reserved character found in the text. Parser reads one reason from a
 * given position and recurses into nested reasons up to kMaxDepth. ParseReason accepts only text
 * that is a single whole reason. ReasonsInEnglish looks for a reason at each GS, fills each
 * template through AppendEnglish and AppendValue, and drops the framing characters from all other
 * text.
 */
#include "common/reason/Reason.h"

#include <algorithm>
#include <cstring>

#include "common/text/Utf.h"

namespace {

constexpr char kEsc = '\x1B';
constexpr char kFs = '\x1C';  // ends a reason
constexpr char kGs = '\x1D';  // begins a reason
constexpr char kRs = '\x1E';  // ends a code or an error's name
constexpr char kUs = '\x1F';  // begins a value

// Nesting deeper than this is not a reason of ours (and would only cost
// stack).
constexpr int kMaxDepth = 16;

// ESC counts as reserved too, so every escape can be undone. For example, 0x1D is written as ESC
// followed by 0x1D+0x40, which is ']'.
bool IsReserved(char c) { return c >= kEsc && c <= kUs; }

bool IsCodeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

bool IsNameChar(char c) { return IsCodeChar(c) && c != '.'; }

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-'; }

// Decimal digits with an optional '-' before them.
bool IsNumber(std::string_view text) {
  // "-" leaves no digits, so it fails. "1-2" and "--1" fail because only the first character may
  // be '-'.
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    if (IsReserved(c)) {
      out += kEsc;
      out += static_cast<char>(c + 0x40);
    } else {
      out += c;
    }
  }
}

// The name of the placeholder ("{name}") that begins at english[at]; empty
// when none begins there. Looks no further than the name, so a template of
// many braces is read in one pass.
std::string_view PlaceholderAt(std::string_view english, size_t at) {
  if (english[at] != '{') return {};
  size_t end = at + 1;
  while (end < english.size() && IsNameChar(english[end])) ++end;
  // Rejects "{}", a brace left open at the end, and a name stopped by any other character. For
  // "{{a}" at index 0, the scan stops at the second '{', so the first brace is copied as text and
  // "{a}" is found from index 1.
  if (end == at + 1 || end == english.size() || english[end] != '}') return {};
  return english.substr(at + 1, end - at - 1);
}

// Text said to a person: the encoding's characters dropped.
void AppendPlain(std::string& out, std::string_view text) {
  // Only FS to US are dropped; a literal ESC stays in the output.
  for (char c : text)
    if (c < kFs || c > kUs) out += c;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  size_t Position() const { return at_; }

  // One reason starting at the current position.
  std::optional<ParsedReason> Reason(int depth) {
    // The depth is checked before anything is consumed, which bounds the recursion through ':'
    // values.
    if (depth > kMaxDepth || !Take(kGs)) return std::nullopt;
    ParsedReason reason;
    reason.code = Run(IsCodeChar);
    if (reason.code.empty() || !Take(kRs)) return std::nullopt;
    if (!Text(reason.english)) return std::nullopt;
    while (Take(kUs)) {
      std::string name = Run(IsNameChar);
      if (name.empty() || at_ >= text_.size()) return std::nullopt;
      ReasonValue value;
      const char kind = text_[at_++];
      if (kind == '=') {
        if (!Text(value.text)) return std::nullopt;
      } else if (kind == '#') {
        value.kind = ReasonValue::Kind::kNumber;
        value.text = Run(IsNumberChar);
        if (!IsNumber(value.text)) return std::nullopt;
      } else if (kind == ':') {
        const size_t start = at_;
        // The nested reason advances at_. The value keeps its raw encoded bytes rather than a
        // parsed form, so it is parsed again when said.
        if (!Reason(depth + 1)) return std::nullopt;
        value.kind = ReasonValue::Kind::kReason;
        value.text = std::string(text_.substr(start, at_ - start));
      } else if (kind == '!') {
        value.kind = ReasonValue::Kind::kErrno;
        value.errnoName = Run(IsNameChar);
        if (value.errnoName.empty() || !Take(kRs) || !Text(value.text)) return std::nullopt;
      } else {
        return std::nullopt;
      }
      reason.values.emplace_back(std::move(name), std::move(value));
    }
    if (!Take(kFs)) return std::nullopt;
    return reason;
  }

 private:
  bool Take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  template <typename Accepts>
  std::string Run(Accepts accepts) {
    const size_t start = at_;
    while (at_ < text_.size() && accepts(text_[at_])) ++at_;
    return std::string(text_.substr(start, at_ - start));
  }

  // Escaped text up to the next character of the encoding.
  bool Text(std::string& out) {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != kEsc) {
        // Stops at an unescaped reserved character without consuming it, so the caller's Take can
        // see it.
        if (IsReserved(c)) return true;
        out += c;
        ++at_;
        continue;
      }
      // An ESC at the end, or one followed by a character that does not map back to a reserved
      // one, makes the text invalid.
      if (at_ + 1 >= text_.size()) return false;
      const char escaped = static_cast<char>(text_[at_ + 1] - 0x40);
      if (!IsReserved(escaped)) return false;
      out += escaped;
      at_ += 2;
    }
    return true;
  }

  std::string_view text_;
  size_t at_ = 0;
};

void AppendEnglish(std::string& out, const ParsedReason& reason);

void AppendValue(std::string& out, const ReasonValue& value) {
  if (value.kind != ReasonValue::Kind::kReason) {
    AppendPlain(out, value.text);
    return;
  }
  Parser parser(value.text);
  // A nested value that fails to parse adds no words.
  if (const std::optional<ParsedReason> nested = parser.Reason(0)) AppendEnglish(out, *nested);
}

void AppendEnglish(std::string& out, const ParsedReason& reason) {
  const std::string_view english = reason.english;
  for (size_t i = 0; i < english.size(); ++i) {
    const std::string_view name = PlaceholderAt(english, i);
    const auto value = std::find_if(reason.values.begin(), reason.values.end(),
                                    [&](const auto& named) { return !name.empty() && named.first == name; });
    if (value == reason.values.end()) {
      AppendPlain(out, english.substr(i, 1));
      continue;
    }
    AppendValue(out, value->second);
    // Skips the name and the '}'; the loop's ++i skips the '{'. For "{a}" at i=0, i becomes 2 and
    // then 3.
    i += name.size() + 1;
  }
}

}  // namespace

ReasonValue ReasonValueOf(std::string_view text) { return {ReasonValue::Kind::kText, std::string(text), {}}; }

ReasonValue ReasonValueOf(std::u16string_view text) { return ReasonValueOf(std::string_view(WideToUtf8(text))); }

ReasonValue ReasonValueOf(NestedReason reason) {
  // Kept as a reason only when it is exactly one well-formed reason. Anything else, such as "bad
  // data", travels as English text.
  if (ParseReason(reason.reason)) return {ReasonValue::Kind::kReason, std::string(reason.reason), {}};
  return ReasonValueOf(std::string_view(ReasonsInEnglish(reason.reason)));
}

// Ordinal{41} travels as the number 42.
ReasonValue ReasonValueOf(Ordinal position) { return ReasonValueOf(position.index + 1); }

ReasonValue ReasonValueOf(Errno error) {
  const char* name = ::strerrorname_np(error.number);
  // A clause inside a sentence: "no such file or directory".
  std::string text = std::strerror(error.number);
  // Lowers the first letter only when the second is not also a capital. This keeps a leading
  // acronym as it is.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z')))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  // Falls back to "E" followed by the number when strerrorname_np has no name.
  return {ReasonValue::Kind::kErrno, std::move(text), name != nullptr ? name : "E" + std::to_string(error.number)};
}

namespace reason_detail {

std::string Encode(std::string_view code, std::string_view english, std::vector<ReasonValue> values) {
  ParsedReason reason{std::string(code), std::string(english), {}};
  std::vector<std::string_view> names;
  // Names are deduplicated in order of first appearance. "{name} and {size} bytes, {name} again"
  // yields name and size, so it takes two values.
  for (size_t i = 0; i < english.size(); ++i) {
    const std::string_view name = PlaceholderAt(english, i);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // Pairs only as many as the shorter list. CheckedCode makes the two counts equal when compiling.
  for (size_t i = 0; i < names.size() && i < values.size(); ++i)
    reason.values.emplace_back(std::string(names[i]), std::move(values[i]));
  return EncodeReason(reason);
}

}  // namespace reason_detail

std::optional<ParsedReason> ParseReason(std::string_view text) {
  Parser parser(text);
  std::optional<ParsedReason> reason = parser.Reason(0);
  // Any text left after the reason means the input is not exactly one reason.
  if (!reason || parser.Position() != text.size()) return std::nullopt;
  return reason;
}

std::string EncodeReason(const ParsedReason& reason) {
  std::string out;
  out += kGs;
  out += reason.code;
  out += kRs;
  AppendEscaped(out, reason.english);
  for (const auto& [name, value] : reason.values) {
    out += kUs;
    out += name;
    switch (value.kind) {
      case ReasonValue::Kind::kText:
        out += '=';
        AppendEscaped(out, value.text);
        break;
      case ReasonValue::Kind::kNumber:
        out += '#';
        // The digits of a number need no escaping.
        out += value.text;
        break;
      case ReasonValue::Kind::kReason:
        out += ':';
        // Written unescaped, because the parser must see the nested reason's own framing.
        out += value.text;
        break;
      case ReasonValue::Kind::kErrno:
        out += '!';
        out += value.errnoName;
        out += kRs;
        AppendEscaped(out, value.text);
        break;
    }
  }
  out += kFs;
  return out;
}

bool IsReason(std::string_view text, const ReasonCode& code) {
  const std::optional<ParsedReason> reason = ParseReason(text);
  return reason && reason->code == code.code;
}

std::string ReasonsInEnglish(std::string_view text) {
  std::string out;
  size_t plain = 0;
  // Every search restarts after the last reason or skipped GS, so each byte is read by a bounded
  // number of parses.
  for (size_t at = text.find(kGs); at != std::string_view::npos; at = text.find(kGs, at)) {
    Parser parser(text.substr(at));
    const std::optional<ParsedReason> reason = parser.Reason(0);
    AppendPlain(out, text.substr(plain, at - plain));
    if (reason) {
      AppendEnglish(out, *reason);
      // Position counts from the substring, so it is added to at.
      at += parser.Position();
    } else {
      // A GS that starts no valid reason is skipped by one byte; the next AppendPlain drops it. A
      // run of 200000 GS bytes therefore says nothing.
      ++at;
    }
    plain = at;
  }
  AppendPlain(out, text.substr(plain));
  return out;
}

std::u16string ReasonsInEnglish(std::u16string_view text) {
  // With none of FS to US present, the text has nothing to say and no UTF conversion is needed.
  if (std::none_of(text.begin(), text.end(), [](char16_t c) { return c >= kFs && c <= kUs; }))
    return std::u16string(text);
  return Utf8ToWide(ReasonsInEnglish(std::string_view(WideToUtf8(text))));
}
