#include "common/text/RegexReplace.h"

#include <boost/regex.hpp>

#include <stdexcept>

namespace {

static_assert(sizeof(wchar_t) == 4, "matching runs on code points held in wchar_t");

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsDigit(char16_t u) { return u >= u'0' && u <= u'9'; }

wchar_t CombinePair(char16_t high, char16_t low) {
  // For example high 0xD83D and low 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
}

// UTF-16 text as the code points Boost matches on. Unpaired surrogates stay
// as they are, so every unit of the text is accounted for.
struct Subject {
  std::wstring chars;
  // The UTF-16 position of each character and of the end; empty when the
  // text has no pairs and positions are the same.
  std::vector<size_t> units;

  size_t Unit(size_t index) const { return units.empty() ? index : units[index]; }
};

Subject ToSubject(std::u16string_view text) {
  Subject s;
  s.chars.reserve(text.size());
  // A first pass only asks whether any pair exists, so text without one leaves units empty and
  // Unit uses the index itself. Otherwise each character's start is recorded before it is taken,
  // plus the end: 0, 1, 3, 4 for "a", U+1F600, "b".
  bool pairs = false;
  for (size_t i = 0; i + 1 < text.size() && !pairs; ++i) {
    pairs = IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (pairs) s.units.push_back(i);
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      s.chars += CombinePair(text[i], text[i + 1]);
      ++i;
      continue;
    }
    s.chars += static_cast<wchar_t>(text[i]);
  }
  if (pairs) s.units.push_back(text.size());
  return s;
}

// The value of the four hexadecimal digits at text[at], or -1.
int Hex4(std::wstring_view text, size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const wchar_t c = text[i];
    int digit = -1;
    if (c >= L'0' && c <= L'9') digit = c - L'0';
    if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
    if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Boost writes ECMAScript's \uXXXX as \x{XXXX}; a pair of such escapes
// becomes the one code point it stands for.
std::wstring ToBoostPattern(std::u16string_view pattern) {
  const std::wstring in = ToSubject(pattern).chars;
  std::wstring out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != L'\\' || i + 1 == in.size()) {
      out += in[i];
      continue;
    }
    int unit = in[i + 1] == L'u' ? Hex4(in, i + 2) : -1;
    if (unit < 0) {
      out += in[i];
      out += in[++i];
      continue;
    }
    i += 5;
    if (IsHighSurrogate(static_cast<char16_t>(unit)) && i + 2 < in.size() && in[i + 1] == L'\\' &&
        in[i + 2] == L'u') {
      const int low = Hex4(in, i + 3);
      if (low >= 0 && IsLowSurrogate(static_cast<char16_t>(low))) {
        unit = CombinePair(static_cast<char16_t>(unit), static_cast<char16_t>(low));
        i += 6;
      }
    }
    out += L"\\x{";
    // Hex digits go from bit 20 down, dropping leading zeros above bit 16, so a unit always gets
    // at least four digits: 0x4E2D gives "4E2D" and 0x1F600 gives "1F600".
    for (int shift = 20; shift >= 0; shift -= 4) {
      if ((unit >> shift) != 0 || shift < 16) out += L"0123456789ABCDEF"[(unit >> shift) & 0xF];
    }
    out += L'}';
  }
  return out;
}

void SetReason(std::string* why, const char* what, const std::exception& e) {
  if (why) *why = std::string(what) + e.what();
}

}  // namespace

std::u16string_view RegexMatch::Str(size_t i) const {
  if (!Matched(i)) return {};
  return text_.substr(groups_[i].first, groups_[i].second - groups_[i].first);
}

void ExpandReplacement(const RegexMatch& match, std::u16string_view replacement, std::u16string& out) {
  const size_t groups = match.size() - 1;
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char16_t c = replacement[i];
    if (c != u'$' || i + 1 == replacement.size()) {
      out += c;
      continue;
    }
    const char16_t next = replacement[i + 1];
    if (next == u'$' || next == u'&' || next == u'`' || next == u'\'') {
      if (next == u'$') out += u'$';
      if (next == u'&') out += match.Str(0);
      if (next == u'`') out += match.Prefix();
      if (next == u'\'') out += match.Suffix();
      ++i;
      continue;
    }
    if (IsDigit(next)) {
      const size_t one = next - u'0';
      // The two-digit form wins only when it names an existing group; otherwise one digit is tried
      // and the second digit is copied on the next pass. With eleven groups "$12" is group 1 then
      // "2", and "$011" is group 1 then "1".
      if (i + 2 < replacement.size() && IsDigit(replacement[i + 2])) {
        const size_t two = one * 10 + (replacement[i + 2] - u'0');
        if (two >= 1 && two <= groups) {
          out += match.Str(two);
          i += 2;
          continue;
        }
      }
      if (one >= 1 && one <= groups) {
        out += match.Str(one);
        ++i;
        continue;
      }
    }
    // Anything not consumed above, "$0" or "$<" included, keeps its '$'; the next character is
    // handled on the following pass.
    out += c;
  }
}

namespace {

bool Compile(std::u16string_view pattern, RegexCase caseMode, boost::wregex& re, std::string* why) {
  try {
    // no_mod_m keeps '^' and '$' at the ends of the text and no_mod_s keeps '.' off line breaks; a
    // bad pattern throws boost::regex_error, which is a std::runtime_error.
    auto flags = boost::regex::ECMAScript | boost::regex::no_mod_m | boost::regex::no_mod_s;
    if (caseMode == RegexCase::Ignore) flags |= boost::regex::icase;
    re.assign(ToBoostPattern(pattern), flags);
    return true;
  } catch (const std::runtime_error& e) {
    SetReason(why, "bad regular expression: ", e);
    return false;
  }
}

}  // namespace

std::optional<bool> RegexWholeMatchW(std::u16string_view pattern, std::u16string_view text, RegexCase caseMode,
                                     std::string* why) {
  boost::wregex re;
  if (!Compile(pattern, caseMode, re, why)) return std::nullopt;
  const Subject subject = ToSubject(text);
  try {
    return boost::regex_match(subject.chars, re);
  } catch (const std::runtime_error& e) {
    SetReason(why, "regular expression failed: ", e);
    return std::nullopt;
  }
}

bool RegexReplaceCallbackW(std::u16string_view pattern, std::u16string& text, const RegexCallbackW& callback,
                           RegexCase caseMode, std::string* why) {
  if (pattern.empty()) return true;
  boost::wregex re;
  if (!Compile(pattern, caseMode, re, why)) return false;

  const Subject subject = ToSubject(text);
  const wchar_t* const begin = subject.chars.data();
  const wchar_t* const end = begin + subject.chars.size();
  const wchar_t* at = begin;
  size_t copied = 0;  // units of text already in result
  std::u16string result;
  std::u16string replacement;
  boost::wcmatch m;
  for (;;) {
    bool found = false;
    try {
      // After the first search, match_prev_avail tells Boost that characters precede at, so
      // lookbehind and \b see them instead of treating at as the start of the text.
      found = boost::regex_search(at, end, m, re, at == begin ? boost::match_default : boost::match_prev_avail);
    } catch (const std::runtime_error& e) {
      SetReason(why, "regular expression failed: ", e);
      return false;
    }
    if (!found) break;
    std::vector<std::pair<size_t, size_t>> groups;
    groups.reserve(m.size());
    for (const auto& group : m) {
      if (!group.matched) {
        groups.emplace_back(RegexMatch::npos, RegexMatch::npos);
        continue;
      }
      groups.emplace_back(subject.Unit(group.first - begin), subject.Unit(group.second - begin));
    }
    const RegexMatch match(text, std::move(groups));
    result.append(text, copied, match.Position() - copied);
    replacement.clear();
    callback(match, replacement);
    result += replacement;
    copied = match.Position() + match.Str(0).size();
    if (m[0].first != m[0].second) {
      at = m[0].second;
      continue;
    }
    // An empty match: search again one character further on.
    if (m[0].second == end) break;
    at = m[0].second + 1;
  }
  // text is replaced only here, so an error return or a callback exception above leaves it
  // unchanged.
  result.append(text, copied);
  text = std::move(result);
  return true;
}

bool RegexReplaceW(std::u16string_view pattern, std::u16string& text, std::u16string_view replacement,
                   RegexCase caseMode, std::string* why) {
  return RegexReplaceCallbackW(
      pattern, text,
      [replacement](const RegexMatch& match, std::u16string& out) { ExpandReplacement(match, replacement, out); },
      caseMode, why);
}
