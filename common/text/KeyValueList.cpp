/*
 * Both parsers forward to one template that clears the map, splits the text with SplitString and
 * stores each item's trimmed key and its value as it stands, so only the map's comparator decides
 * whether keys compare with case.
 */
#include "common/text/KeyValueList.h"

#include <vector>

#include "common/text/TextSplit.h"
#include "common/text/TextTrim.h"

namespace {

template <typename Map>
void ParseInto(std::u16string_view text, char16_t keyValueSeparator, char16_t itemSeparator, Map& out) {
  out.clear();
  std::vector<std::u16string> items;
  SplitString(text, itemSeparator, items);
  for (const std::u16string& item : items) {
    const size_t cut = item.find(keyValueSeparator);
    std::u16string key = item.substr(0, cut);
    std::u16string value = cut == std::u16string::npos ? std::u16string() : item.substr(cut + 1);
    // A duplicate key replaces the value, but a map without case keeps the key spelling it stored
    // first.
    out.insert_or_assign(std::move(TrimW(key)), std::move(value));
  }
}

}  // namespace

void ParseKeyValueListNoCase(std::u16string_view text, KeyValueMapNoCaseW& out) {
  ParseInto(text, u'=', u'&', out);
}

void ParseKeyValueList(std::u16string_view text, char16_t keyValueSeparator, char16_t itemSeparator,
                       KeyValueMapW& out) {
  ParseInto(text, keyValueSeparator, itemSeparator, out);
}
