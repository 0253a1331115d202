#include "host/api/ListTemplate.h"

#include "common/text/HtmlText.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/UrlText.h"

namespace {

bool IsWordUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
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
  if (text.size() - p < word.size()) return false;
  const std::u16string_view found = text.substr(p, word.size());
  if (placeholder.form == ListPlaceholder::kPlain) {
    p += word.size();
    if (found != word || p >= text.size() || text[p] != u'$') return false;
    match = {at, p + 1, {}};
    return true;
  }
  if (CompareNoCaseW(found, word) != 0) return false;
  p += word.size();
  if (p >= text.size() || text[p] != u'(') return false;
  const size_t filterBegin = ++p;
  while (p < text.size() && IsWordUnit(text[p])) ++p;
  const std::u16string_view filter = text.substr(filterBegin, p - filterBegin);
  if (p < text.size() && text[p] == u')') ++p;
  if (p >= text.size() || text[p] != u'$') return false;
  match = {at, p + 1, filter};
  return true;
}

// Replaces every occurrence of placeholder i in text; scratch is reused.
void ReplacePlaceholder(std::u16string& text, size_t i, const ListPlaceholder& placeholder, const ListValue& value,
                        std::u16string& scratch) {
  const std::u16string_view view(text);
  Match match;
  size_t at = view.find(u'$');
  while (at != std::u16string_view::npos && !MatchAt(view, at, placeholder, match)) at = view.find(u'$', at + 1);
  if (at == std::u16string_view::npos) return;

  std::u16string raw;
  value(i, raw);
  std::u16string filtered;
  scratch.clear();
  size_t copied = 0;
  while (at != std::u16string_view::npos) {
    if (MatchAt(view, at, placeholder, match)) {
      scratch.append(view.substr(copied, match.begin - copied));
      if (placeholder.form == ListPlaceholder::kFiltered) {
        filtered = raw;
        ApplyListFilter(match.filter, filtered);
        scratch += filtered;
      } else {
        scratch += raw;
      }
      copied = match.end;
      at = view.find(u'$', copied);
      continue;
    }
    at = view.find(u'$', at + 1);
  }
  scratch.append(view.substr(copied));
  text.swap(scratch);
}

// Removes every '$', one or more other characters, '$'.
void RemoveLeftovers(std::u16string& text, std::u16string& scratch) {
  scratch.clear();
  size_t copied = 0;
  for (size_t at = text.find(u'$'); at != std::u16string::npos;) {
    if (at + 1 < text.size() && text[at + 1] == u'$') {
      at = text.find(u'$', at + 1);
      continue;
    }
    const size_t close = text.find(u'$', at + 1);
    if (close == std::u16string::npos) break;
    scratch.append(text, copied, at - copied);
    copied = close + 1;
    at = text.find(u'$', copied);
  }
  if (copied == 0) return;
  scratch.append(text, copied);
  text.swap(scratch);
}

// Appends text to out with each "$$" made one '$'.
void AppendUnescaped(std::u16string_view text, std::u16string& out) {
  size_t copied = 0;
  for (size_t at = text.find(u"$$"); at != std::u16string_view::npos; at = text.find(u"$$", copied)) {
    out.append(text.substr(copied, at + 1 - copied));
    copied = at + 2;
  }
  out.append(text.substr(copied));
}

}  // namespace

void ExpandListTemplate(std::u16string_view templateText, std::span<const ListPlaceholder> placeholders,
                        const ListValue& value, std::u16string& out) {
  if (templateText.find(u'$') == std::u16string_view::npos) {
    out.append(templateText);
    return;
  }
  std::u16string text(templateText);
  std::u16string scratch;
  for (size_t i = 0; i < placeholders.size(); ++i) {
    if (text.find(u'$') == std::u16string::npos) break;
    ReplacePlaceholder(text, i, placeholders[i], value, scratch);
  }
  RemoveLeftovers(text, scratch);
  AppendUnescaped(text, out);
}

void ApplyListFilter(std::u16string_view word, std::u16string& value) {
  if (CompareNoCaseW(word, u"encodeURI") == 0) {
    UrlEncodeComponentW(value);
    return;
  }
  if (CompareNoCaseW(word, u"htmlentities") == 0) HtmlEscapeW(value);
}
