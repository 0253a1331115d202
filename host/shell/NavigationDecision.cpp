/*
 * Decides whether a URL the browser wants to open is shown in the window, handed to the system, or
 * refused. The accesswebs lines are tried first, so an admitted URL is shown whatever its scheme.
 * Only after that does the scheme decide, compared case-blind against fixed lists, and every
 * refusal is written to the debug output.
 */
#include "host/shell/NavigationDecision.h"

#include <string>
#include <vector>

#include "common/debug/DebugOutput.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/RegexReplace.h"
#include "common/text/TextSplit.h"

namespace {

bool AdmittedByAccessWebs(std::u16string_view url, std::u16string_view accesswebs) {
  std::vector<std::u16string> lines;
  SplitString(accesswebs, u'\n', lines);
  for (const std::u16string& line : lines) {
    std::string why;
    // No result means the line could not be used (why says why). That line is skipped and the loop
    // goes on, so one bad line never stops a later line from admitting.
    const std::optional<bool> matched = RegexWholeMatchW(line, url, RegexCase::Ignore, &why);
    if (!matched) {
      DebugPrintW("[INFO]accesswebs: line skipped ({}) -> {}\n", why, line);
      continue;
    }
    if (*matched) return true;
  }
  return false;
}

// The scheme: the text before the first ':', when it is one (a letter, then
// letters, digits, '+', '-' or '.').
std::u16string_view SchemeOf(std::u16string_view url) {
  const size_t colon = url.find(u':');
  // With no colon, or a colon at the start, the scheme is empty. An empty scheme matches none of
  // the lists below, so such a URL ends refused.
  if (colon == std::u16string_view::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    const char16_t c = url[i];
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
    // The first character must be a letter; later ones may also be digits, '+', '-' or '.'. For
    // example, "1x:" fails at i == 0 and gets no scheme.
    if (!letter && (i == 0 || !other)) return {};
  }
  return url.substr(0, colon);
}

bool IsOneOf(std::u16string_view text, std::initializer_list<std::u16string_view> words) {
  for (std::u16string_view word : words) {
    if (CompareNoCaseW(text, word) == 0) return true;
  }
  return false;
}

}  // namespace

Navigation NavigationDecision(std::u16string_view url, std::u16string_view accesswebs) {
  if (AdmittedByAccessWebs(url, accesswebs)) return Navigation::kBrowse;
  const std::u16string_view scheme = SchemeOf(url);
  if (CompareNoCaseW(scheme, u"client") == 0) return Navigation::kBrowse;
  // This compares the whole URL, not the scheme, so "about:blank#x" matches neither entry and is
  // refused.
  if (IsOneOf(url, {u"about:blank", u"about:srcdoc"})) return Navigation::kBrowse;
  if (IsOneOf(scheme, {u"http", u"https", u"mailto"})) return Navigation::kOpenWithSystem;
  DebugPrintW("[INFO]Navigation refused -> {}\n", url);
  return Navigation::kRefuse;
}
