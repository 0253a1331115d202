/*
 * Folds ASCII letters and orders text without case in two ways. CompareNoCase upper-cases each
 * pair of units and returns an integer difference; WideValue or SignedByteValue decides what
 * integer a unit counts as. NoCaseLessW instead lower-cases and gives the strict ordering that
 * maps need. The forms taking a NUL-terminated b return -1 for a null b before comparing.
 */
#include "common/text/NoCaseCompare.h"

#include <algorithm>

namespace {

template <typename Unit>
constexpr Unit UpperAscii(Unit c) {
  // Only a-z change; 'a' - 'A' is 32.
  return c >= 'a' && c <= 'z' ? static_cast<Unit>(c - ('a' - 'A')) : c;
}

template <typename Unit>
constexpr Unit LowerAscii(Unit c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Unit>(c + ('a' - 'A')) : c;
}

// The shared comparison rule; Value turns a unit into the integer it counts as.
template <typename Unit, typename Value>
int CompareNoCase(std::basic_string_view<Unit> a, std::basic_string_view<Unit> b, Value value) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    // Values are taken after upper-casing, so 'c' against 'D' gives 'C' - 'D' = -1.
    const int x = value(UpperAscii(a[i]));
    const int y = value(UpperAscii(b[i]));
    if (x != y) return x - y;
  }
  if (a.size() == b.size()) return 0;
  const bool aLonger = a.size() > b.size();
  // This unit is not upper-cased: "abC" against "ab" gives 67, and "abc" against "ab" gives 99.
  int next = value(aLonger ? a[common] : b[common]);
  // Turning NUL into 1 keeps a longer text from comparing equal.
  if (next == 0) next = 1;
  return aLonger ? next : -next;
}

int WideValue(char16_t c) { return c; }
// Bytes from 0x80 up become negative; 0xE9 becomes -23.
int SignedByteValue(char c) { return static_cast<signed char>(c); }

}  // namespace

std::u16string& ToUpperW(std::u16string& text) {
  for (char16_t& c : text) c = UpperAscii(c);
  return text;
}

std::u16string& ToLowerW(std::u16string& text) {
  for (char16_t& c : text) c = LowerAscii(c);
  return text;
}

int CompareNoCaseW(std::u16string_view a, std::u16string_view b) { return CompareNoCase(a, b, WideValue); }

int CompareNoCaseA(std::string_view a, const char* b) {
  if (b == nullptr) return -1;
  return CompareNoCase(a, std::string_view(b), SignedByteValue);
}

int CompareNoCaseWz(std::u16string_view a, const char16_t* b) {
  if (b == nullptr) return -1;
  return CompareNoCase(a, std::u16string_view(b), WideValue);
}

bool NoCaseLessW::operator()(std::u16string_view a, std::u16string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
    // Lower-casing puts '_' (0x5F) before the letters (0x61 and up); lexicographical_compare sorts
    // a proper prefix first.
    return LowerAscii(x) < LowerAscii(y);
  });
}
