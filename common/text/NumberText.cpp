/*
 * Converts between 32-bit integers and UTF-16 decimal text. The readers share ReadDecimal, which
 * takes leading white space, one optional sign and a run of digits, noting whether any digit was
 * seen and whether the magnitude passed 32 bits. Each reader then decides what a sign, a missing
 * number or an overflow means. The writers fill a fixed buffer from the right or go through
 * std::to_string.
 */
#include "common/text/NumberText.h"

#include <algorithm>
#include <iterator>

#include "common/text/TextTrim.h"

namespace {

// What stream extraction reads from the start of a text.
struct DecimalText {
  bool found = false;     // at least one digit
  bool negative = false;  // a '-' sign
  bool huge = false;      // magnitude above 2^32 - 1
  uint32_t magnitude = 0;
};

DecimalText ReadDecimal(std::u16string_view text) {
  DecimalText d;
  size_t i = 0;
  while (i < text.size() && IsSpaceW(text[i])) ++i;
  // The sign must come right before the digits, so "- 5" has no digits.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) d.negative = text[i++] == u'-';
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    d.found = true;
    value = value * 10 + (text[i] - u'0');
    // Keep reading the digits but stop growing once past 32 bits.
    if (value > UINT32_MAX) {
      d.huge = true;
      // Clamping keeps a long digit run from overflowing 64 bits; 2^32 casts to 0 below, so
      // callers must check huge.
      value = uint64_t{UINT32_MAX} + 1;
    }
  }
  d.magnitude = static_cast<uint32_t>(value);
  return d;
}

uint32_t ReadUnsigned(std::u16string_view text) {
  const DecimalText d = ReadDecimal(text);
  if (!d.found || d.huge) return 0;
  // Negatives wrap modulo 2^32: "-5" gives 4294967291 and "-0" gives 0.
  return d.negative ? 0u - d.magnitude : d.magnitude;
}

std::u16string AsciiToWide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

bool IsNumericString(std::u16string_view text) {
  if (text.empty()) return false;
  // Only digits and at most one dot, so "1.", "." and ".5" pass, while signs and spaces fail.
  const bool allowed = std::all_of(text.begin(), text.end(),
                                   [](char16_t c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
  return allowed && std::count(text.begin(), text.end(), u'.') <= 1;
}

void AssignUIntW(std::u16string& out, uint32_t value) {
  // Ten digits hold the largest value, 4294967295.
  char16_t digits[10];
  char16_t* first = std::end(digits);
  // The do-while writes "0" for a value of 0.
  do {
    *--first = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  // Cleared and appended: the cheapest way in for the few digits (assigning
  // a pair of iterators would build a temporary string first).
  out.clear();
  out.append(first, static_cast<size_t>(std::end(digits) - first));
}

std::u16string UIntToWString(uint32_t value) {
  std::u16string text;
  AssignUIntW(text, value);
  return text;
}
std::u16string NumberToWString(uint32_t value) { return UIntToWString(value); }
std::u16string ValueToWString(int32_t value) { return AsciiToWide(std::to_string(value)); }

std::u16string PointerToWString(uintptr_t value) {
  // Only the low 32 bits are printed, as a signed number: 0xFFFFFFFF gives "-1".
  return ValueToWString(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

std::u16string& HandleToWString(std::u16string& out, uintptr_t value) {
  out = PointerToWString(value);
  return out;
}

// Both use the unsigned reading, so "-1" gives 4294967295 from either.
uint32_t WStringToInt(std::u16string_view text) { return ReadUnsigned(text); }
uint32_t WStringToUInt(std::u16string_view text) { return ReadUnsigned(text); }

std::optional<uint32_t> WStringToIndex(std::u16string_view text) {
  const DecimalText d = ReadDecimal(text);
  // "-0" gives 0, and text with no digits also gives 0 rather than nullopt.
  if (d.huge || (d.negative && d.magnitude != 0)) return std::nullopt;
  return d.magnitude;
}

int32_t WStringToNumber(std::u16string_view text) {
  const DecimalText d = ReadDecimal(text);
  if (!d.found || d.huge) return 0;
  // Widening to 64 bits lets the magnitude be negated without overflow; "-2147483648" fits, while
  // "2147483648" returns 0.
  const int64_t value = d.negative ? -int64_t{d.magnitude} : int64_t{d.magnitude};
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

bool WStringToBool(std::u16string_view text) {
  const DecimalText d = ReadDecimal(text);
  // Only a value of exactly 1 is true: "+1", " 01" and "1abc" are true, while "2", "-1" and "true"
  // are false.
  return d.found && !d.huge && !d.negative && d.magnitude == 1;
}
