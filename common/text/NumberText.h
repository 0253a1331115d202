#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Numbers as decimal text.
//
// Reading follows stream extraction in the C locale: leading white space
// (IsSpaceW, TextTrim.h) is skipped, one optional '+' or '-' is taken, then
// decimal digits up to the first unit that is not one ("12abc" gives 12).
// Text without a digit there gives 0 (false). A value out of the target's
// range gives 0; for the unsigned readers a '-' negates modulo 2^32 once the
// digits fit in 32 bits ("-5" gives 2^32 - 5), so text written by
// PointerToWString reads back to the same 32-bit value.

// True when text is not empty, holds only "0123456789." and at most one '.'
// ("." and "1." are numeric; "-1" and "1e5" are not).
bool IsNumericString(std::u16string_view text);

// Writes value as decimal text into out, reusing out's storage (for hot
// paths that number many things).
void AssignUIntW(std::u16string& out, uint32_t value);
std::u16string UIntToWString(uint32_t value);
std::u16string NumberToWString(uint32_t value);
std::u16string ValueToWString(int32_t value);
// The low 32 bits of value written as a signed number (values from 2^31 up
// come out negative).
std::u16string PointerToWString(uintptr_t value);
// PointerToWString into out; returns out.
std::u16string& HandleToWString(std::u16string& out, uintptr_t value);

uint32_t WStringToInt(std::u16string_view text);
uint32_t WStringToUInt(std::u16string_view text);
// A position in a list (an entry, a frame) as WStringToUInt reads it, but
// nothing for a number that is no position: one of 2^32 or more, which
// WStringToUInt reads as 0, or one below 0. So "4294967296" names nothing
// rather than the first item. Text without a digit is position 0.
std::optional<uint32_t> WStringToIndex(std::u16string_view text);
// Signed 32-bit; out of range gives 0.
int32_t WStringToNumber(std::u16string_view text);
// True only for a number that reads as 1 ("1", " +1", "1x", "01").
bool WStringToBool(std::u16string_view text);
