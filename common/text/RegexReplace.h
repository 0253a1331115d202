#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Replacement by regular expression over wide text, with Boost.Regex.
//
// Patterns use ECMAScript syntax as Boost.Regex reads it: '^' and '$' match
// only at the ends of the text, '.' matches no line break, \uXXXX names a
// unit. Matching runs on code points (a surrogate pair is one character).
// Ignoring case folds what the C locale folds, which is ASCII only; \w, \d
// and \s are ASCII classes too.
//
// Matches are found left to right; after an empty match the search goes on
// one character further, as ECMAScript's global replace does ("abc" with
// /x*/ gives a replacement before every character and at the end).
//
// Boost.Regex refuses a match that would take too long or too much memory
// (catastrophic backtracking, or a repeated group over a text of some
// thousand characters); like any error while compiling or matching, that
// leaves the text unchanged and the reason in why.

enum class RegexCase { Sensitive, Ignore };

// One match as a replacement callback sees it. Positions are in UTF-16 units
// of the whole text.
class RegexMatch {
 public:
  static constexpr size_t npos = std::u16string_view::npos;

  RegexMatch(std::u16string_view text, std::vector<std::pair<size_t, size_t>> groups)
      : text_(text), groups_(std::move(groups)) {}

  // 1 + the number of capturing groups of the pattern.
  size_t size() const { return groups_.size(); }
  // Whether group i (0 = the whole match) took part in the match.
  bool Matched(size_t i) const { return i < groups_.size() && groups_[i].first != npos; }
  // The text of group i; empty when it did not take part or does not exist.
  std::u16string_view Str(size_t i) const;
  // The text before and after the whole match.
  std::u16string_view Prefix() const { return text_.substr(0, groups_[0].first); }
  std::u16string_view Suffix() const { return text_.substr(groups_[0].second); }
  size_t Position() const { return groups_[0].first; }

 private:
  std::u16string_view text_;
  std::vector<std::pair<size_t, size_t>> groups_;  // [begin, end), npos when unmatched
};

// Called once per match; what it leaves in replacement (handed over empty)
// replaces the match.
using RegexCallbackW = std::function<void(const RegexMatch& match, std::u16string& replacement)>;

// Replaces every match of pattern in text by replacement, expanded by the
// ECMAScript rules: "$$" is '$', "$&" the match, "$`" the text before it,
// "$'" the text after it, "$n" and "$nn" group n (01-99; empty when the group
// did not take part; "$nn" beyond the groups falls back to "$n" followed by a
// digit; a number naming no group stays literal), and any other '$' stays
// literal ("$<name>" included). An empty pattern changes nothing. False (text
// unchanged) on an error.
bool RegexReplaceW(std::u16string_view pattern, std::u16string& text, std::u16string_view replacement,
                   RegexCase caseMode = RegexCase::Sensitive, std::string* why = nullptr);

// Replaces every match of pattern in text by what callback makes of it. An
// empty pattern changes nothing. False (text unchanged) on an error; an
// exception thrown by the callback goes to the caller, the text unchanged.
bool RegexReplaceCallbackW(std::u16string_view pattern, std::u16string& text, const RegexCallbackW& callback,
                           RegexCase caseMode = RegexCase::Sensitive, std::string* why = nullptr);

// Whether pattern matches the whole of text (an empty pattern matches only
// an empty text). Nothing, with the reason in why, when the pattern does not
// compile or the match is refused as too costly.
std::optional<bool> RegexWholeMatchW(std::u16string_view pattern, std::u16string_view text,
                                     RegexCase caseMode = RegexCase::Sensitive, std::string* why = nullptr);

// Appends replacement to out, expanded for match by the rules above.
void ExpandReplacement(const RegexMatch& match, std::u16string_view replacement, std::u16string& out);
