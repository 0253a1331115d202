#pragma once

#include <string>

// White space and trimming.
//
// Narrow white space (per byte): blank, tab, line feed, vertical tab, form
// feed and carriage return. Wide white space (per UTF-16 unit): the same six,
// U+00A0, and the Unicode white-space characters from U+0100 up: U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. Nothing else is
// white space (U+0085 and U+001C-U+001F are not).

bool IsSpaceA(char c);
bool IsSpaceW(char16_t c);

// Remove white space at the start / end of the string in place; return it.
std::string& TrimLeftA(std::string& text);
std::string& TrimRightA(std::string& text);
std::u16string& TrimLeftW(std::u16string& text);
std::u16string& TrimRightW(std::u16string& text);
// Both ends.
std::u16string& TrimW(std::u16string& text);
