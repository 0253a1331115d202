#pragma once

#include <string>
#include <string_view>

// Case folding and comparison without case. Only the ASCII letters fold
// (a-z <-> A-Z); every other unit, non-ASCII letters included, is compared
// as it is.

// Fold the ASCII letters of text in place; return text.
std::u16string& ToUpperW(std::u16string& text);
std::u16string& ToLowerW(std::u16string& text);

// Compares a and b with ASCII letters upper-cased: the difference of the first
// pair of differing (upper-cased) units as integers. When one is a prefix of
// the other the result is the longer one's next unit as it stands, positive
// when a is the longer and negated when b is; when that unit is 0 (an
// embedded NUL) the result is +1 / -1 instead, so unequal texts never compare
// equal. 0 only for texts equal without case.
int CompareNoCaseW(std::u16string_view a, std::u16string_view b);

// The same rule over bytes taken as signed 8-bit values. Note that a longer a
// whose next byte is 0x80 or above therefore compares negative. -1 when b is
// null; b ends at its NUL.
int CompareNoCaseA(std::string_view a, const char* b);

// CompareNoCaseW against a NUL-terminated b; -1 when b is null.
int CompareNoCaseWz(std::u16string_view a, const char16_t* b);

// The ordering of maps whose keys ignore case: unit by unit with the ASCII
// letters folded to lower case (unlike CompareNoCaseW, which folds to upper
// case, so '_' sorts after letters here and before them there); a proper
// prefix sorts first. Transparent, so maps can be searched with views.
struct NoCaseLessW {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const;
};
