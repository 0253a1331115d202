/*
 * Expands a template by replacing placeholders of the form $word$ or $word(filter)$ with text that
 * a ListValue callback supplies. Expand copies the template into text_ and indexes its '$'
 * positions. It then runs Replace for each placeholder in turn; Replace rebuilds text_ in scratch_
 * and indexes the dollars again. RemoveLeftovers then drops unmatched $…$ spans, and
 * AppendUnescaped turns each "$$" into '$'. The members text_, scratch_, raw_, filtered_ and
 * dollars_ are work buffers reused from one call to the next.
 */
#include "host/api/ListTemplate.h"

#include "common/text/HtmlText.h"
#include "common/text/TextReplace.h"
#include "common/text/UrlText.h"

namespace {

bool IsWordUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Only ASCII a–z are folded, so matching ignores case for ASCII letters only.
char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameWithoutCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// A placeholder found in the text: [begin, end) and, when filtered, the
// filter word.
struct Match {
  size_t begin = 0;
  size_t end = 0;
  std::u16string_view filter;
};

// Whether the placeholder starts at the '$' at position at; fills match.
bool MatchAt(std::u16string_view text, size_t at, const ListPlaceholder& placeholder, Match& match) {
  const std::u16string_view word = placeholder.word;
  size_t p = at + 1;
  // at indexes a '$', so p is at most text.size() and the subtraction cannot wrap.
  if (text.size() - p < word.size()) return false;
  const std::u16string_view found = text.substr(p, word.size());
  if (placeholder.form == ListPlaceholder::kPlain) {
    p += word.size();
    // A plain word matches only with its exact case: in "a$id$b", the word id gives the span [1,
    // 5).
    if (found != word || p >= text.size() || text[p] != u'$') return false;
    match = {at, p + 1, {}};
    return true;
  }
  if (!SameWithoutCase(found, word)) return false;
  p += word.size();
  if (p >= text.size() || text[p] != u'(') return false;
  const size_t filterBegin = ++p;
  while (p < text.size() && IsWordUnit(text[p])) ++p;
  const std::u16string_view filter = text.substr(filterBegin, p - filterBegin);
  // The filter may be empty and the ')' is optional, so "$name(x$" and "$NAME()$" both match, the
  // latter with an empty filter.
  if (p < text.size() && text[p] == u')') ++p;
  if (p >= text.size() || text[p] != u'$') return false;
  match = {at, p + 1, filter};
  return true;
}

// Appends text to out with each "$$" made one '$'.
void AppendUnescaped(std::u16string_view text, std::u16string& out) {
  size_t copied = 0;
  // For "a$$b", the loop appends "a$", resumes after the pair and then appends "b", giving "a$b".
  for (size_t at = text.find(u"$$"); at != std::u16string_view::npos; at = text.find(u"$$", copied)) {
    out.append(text.substr(copied, at + 1 - copied));
    copied = at + 2;
  }
  out.append(text.substr(copied));
}

}  // namespace

void ListTemplateExpander::Expand(std::u16string_view templateText, const ListValue& value, std::u16string& out) {
  // A template with no '$' is appended unchanged, and the buffers are not touched.
  if (templateText.find(u'$') == std::u16string_view::npos) {
    out.append(templateText);
    return;
  }
  text_.assign(templateText);
  FindDollars();
  // The loop stops early once no '$' is left to match.
  for (size_t i = 0; i < placeholders_.size() && !dollars_.empty(); ++i) Replace(i, value);
  RemoveLeftovers();
  AppendUnescaped(text_, out);
}

void ListTemplateExpander::FindDollars() {
  dollars_.clear();
  for (size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == u'$') dollars_.push_back(i);
  }
}

// Replaces every occurrence of placeholder i in the text, left to right.
void ListTemplateExpander::Replace(size_t i, const ListValue& value) {
  const ListPlaceholder& placeholder = placeholders_[i];
  const std::u16string_view view(text_);
  Match match;
  size_t copied = 0;
  bool found = false;
  for (const size_t at : dollars_) {
    // at < copied skips dollars inside a span already replaced, such as its closing '$'.
    if (at < copied || !MatchAt(view, at, placeholder, match)) continue;
    if (!found) {
      found = true;
      raw_.clear();
      // The value is fetched once, at the first match, and never for a placeholder that does not
      // occur.
      value(i, raw_);
      scratch_.clear();
    }
    scratch_.append(view.substr(copied, match.begin - copied));
    if (placeholder.form == ListPlaceholder::kFiltered) {
      // The filter works on a copy, so raw_ stays unfiltered for later matches.
      filtered_ = raw_;
      ApplyListFilter(match.filter, filtered_);
      scratch_ += filtered_;
    } else {
      scratch_ += raw_;
    }
    copied = match.end;
  }
  if (!found) return;
  scratch_.append(view.substr(copied));
  text_.swap(scratch_);
  // Positions have moved, so the dollars are indexed again. Any '$' that came from a value is now
  // part of the text for later placeholders and for the leftover pass.
  FindDollars();
}
// Removes every '$', one or more other characters, '$'.
void ListTemplateExpander::RemoveLeftovers() {
  scratch_.clear();
  size_t copied = 0;
  for (size_t at = text_.find(u'$'); at != std::u16string::npos;) {
    // A '$' directly followed by another is passed over, and the search resumes at the second one.
    if (at + 1 < text_.size() && text_[at + 1] == u'$') {
      at = text_.find(u'$', at + 1);
      continue;
    }
    const size_t close = text_.find(u'$', at + 1);
    // A final '$' with no partner stays in the text.
    if (close == std::u16string::npos) break;
    scratch_.append(text_, copied, at - copied);
    copied = close + 1;
    at = text_.find(u'$', copied);
  }
  // Every removal sets copied to at least 2, so 0 means nothing was removed and text_ stays as it
  // is.
  if (copied == 0) return;
  scratch_.append(text_, copied);
  text_.swap(scratch_);
}

void ApplyListFilter(std::u16string_view word, std::u16string& value) {
  if (SameWithoutCase(word, u"encodeURI")) {
    UrlEncodeComponentW(value);
    return;
  }
  // Filter names ignore ASCII case; any other word leaves the value as it is.
  if (!SameWithoutCase(word, u"htmlentities")) return;
  HtmlEscapeW(value);
  // After HTML escaping, each '$' becomes "&#36;", so a value filtered this way brings no '$' into
  // the text.
  ReplaceAllW(value, u"$", u"&#36;");
}
