/*
 * Finds and checks the URL formats of the update servers. GetServerList takes its text from the
 * environment variable when that is set, or else inflates the embedded zlib list and reads it as
 * ANSI text. ParseServerList splits that text into entries and rejects the whole list at the first
 * entry that CheckFormat refuses. FormatServerUrl later fills a checked format with the product
 * word and the language id.
 */
#include "launcher/manifest/ServerList.h"

#include <cstdlib>

#include "common/stream/KaMemStream.h"
#include "common/text/CodePage.h"
#include "common/text/NoCaseCompare.h"
#include "common/text/NumberText.h"
#include "common/text/TextReplace.h"
#include "common/text/TextSplit.h"
#include "common/text/TextTrim.h"
#include "common/text/Utf.h"

namespace {

// The embedded list: a zlib stream made from ServerList.txt at build time.
#include "launcher/manifest/ServerListData.inc"

bool Fail(std::string& why, std::string reason) {
  why = std::move(reason);
  return false;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCaseW(text.substr(0, prefix.size()), prefix) == 0;
}

// Walks the format once, skipping each "%%" pair and collecting every other conversion letter.
// Requiring the letters to equal "su" enforces one %s, then one %u, and nothing more;
// "?lcid=%u&app=%s" collects "us" and fails.
bool CheckFormat(std::u16string_view format, std::string& why) {
  const std::string shown = "\"" + WideToUtf8(format) + "\"";
  if (!StartsWithNoCase(format, u"http://") && !StartsWithNoCase(format, u"https://"))
    return Fail(why, shown + " is not an http or https address");
  std::u16string conversions;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') continue;
    if (i + 1 == format.size()) return Fail(why, shown + " ends with a lone '%'");
    const char16_t c = format[++i];
    if (c == u'%') continue;
    if (c != u's' && c != u'u') return Fail(why, shown + " holds a conversion other than %s and %u");
    conversions += c;
  }
  if (conversions != u"su") return Fail(why, shown + " must hold one %s followed by one %u");
  return true;
}

}  // namespace

bool ParseServerList(std::u16string_view text, std::vector<std::u16string>& formats, std::string& why) {
  formats.clear();
  std::u16string lines(text);
  // Backslash-n pairs become line feeds first, so a single split handles both separators.
  ReplaceAllW(lines, u"\\n", u"\n");
  std::vector<std::u16string> entries;
  SplitString(lines, u'\n', entries);
  for (std::u16string& entry : entries) {
    // TrimW trims the entry in place, so the stored format has no surrounding blanks.
    if (TrimW(entry).empty()) continue;
    if (!CheckFormat(entry, why)) return false;
    formats.push_back(std::move(entry));
  }
  if (formats.empty()) return Fail(why, "the list names no server");
  return true;
}

bool GetServerList(std::vector<std::u16string>& formats, std::string& why) {
  if (const char* variable = std::getenv(kServerListVariable)) {
    if (ParseServerList(Utf8ToWide(variable), formats, why)) return true;
    why = std::string(kServerListVariable) + ": " + why;
    return false;
  }
  KaMemStream list;
  if (!list.Write(kServerListData, sizeof kServerListData) || !list.Uncompress())
    return Fail(why, "the embedded server list does not decode");
  const std::string_view bytes(reinterpret_cast<const char*>(list.Data()), list.GetSize());
  return ParseServerList(AnsiToWide(bytes), formats, why);
}

std::u16string FormatServerUrl(std::u16string_view format, std::u16string_view encodedProduct, uint32_t languageId) {
  std::u16string url;
  for (size_t i = 0; i < format.size(); ++i) {
    // A '%' in the last place is copied as it is; CheckFormat has already refused such a format.
    if (format[i] != u'%' || i + 1 == format.size()) {
      url += format[i];
      continue;
    }
    const char16_t c = format[++i];
    if (c == u's') url += encodedProduct;
    else if (c == u'u') url += UIntToWString(languageId);
    else url += c;
  }
  return url;
}
