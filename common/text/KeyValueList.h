#pragma once

#include <map>
#include <string>
#include <string_view>

#include "common/text/NoCaseCompare.h"

// Parsers of lists of the form key=value&key=value (URL queries, option
// strings, the command line).
//
// Both clear the map, cut the text into items at every item separator (empty
// items kept, so "a=1&&b=2" has an empty middle item; an empty text has no
// items), and cut each item at its first key/value separator: the key is
// what stands before it, the value everything after it ("a=b=c" gives key
// "a", value "b=c"); an item without one is a key with an empty value. Keys
// are trimmed of white space at both ends (TextTrim.h), values are kept as
// they are. A later item replaces an earlier one with the same key; an empty
// key is stored like any other. Nothing is percent-decoded.

using KeyValueMapW = std::map<std::u16string, std::u16string>;
using KeyValueMapNoCaseW = std::map<std::u16string, std::u16string, NoCaseLessW>;

// '=' between key and value, '&' between items; keys compare without ASCII
// case, so "Path" and "PATH" are one key (the first spelling is kept).
void ParseKeyValueListNoCase(std::u16string_view text, KeyValueMapNoCaseW& out);

// Separators given by the caller; keys compare with case.
void ParseKeyValueList(std::u16string_view text, char16_t keyValueSeparator, char16_t itemSeparator,
                       KeyValueMapW& out);
