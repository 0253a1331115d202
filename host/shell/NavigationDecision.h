#pragma once

#include <string_view>

// Where a navigation of the browser goes.
enum class Navigation {
  kBrowse,          // the browser shows it
  kOpenWithSystem,  // the user's own browser or mail program gets it; the window stays
  kRefuse,          // nobody gets it
};

// Decides a navigation to url (as the browser gives it, a whole URL).
//
// accesswebs is the option "Zan_Carvester/accesswebs": regular expressions,
// one a line (lines taken as they stand, not trimmed). The first line that
// matches the whole URL, ignoring ASCII case (ECMAScript syntax through
// Boost.Regex), lets the browser show it. A line that is not a valid
// expression, or whose match is refused as too costly, matches nothing and
// is written to the debug output.
//
// Otherwise "client" URLs (any case) and the browser's own empty documents
// (about:blank, about:srcdoc) are shown; http, https and mailto URLs go to
// the system; anything else (file:, javascript:, data:, other programs'
// schemes) is refused and written to the debug output, so that a page can
// never make the system open a local file or start a program.
Navigation NavigationDecision(std::u16string_view url, std::u16string_view accesswebs);
