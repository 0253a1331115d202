#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lists that the page hands to the editing functions as text.

// What becomes of the lines of a list.
enum class ListLines {
  kAsGiven,          // every piece as it is, empty ones too
  kTrimmed,          // white space trimmed off both ends; empty pieces stay
  kTrimmedNonEmpty,  // trimmed, and pieces left empty are dropped
};

// The text cut at every '\n' (an empty text gives no line, a '\n' at the
// end an empty last line).
std::vector<std::u16string> SplitLines(std::u16string_view text, ListLines lines);

// Frame or palette indexes joined by ','; an empty text is an empty list.
// Each piece, white space around it aside, must be decimal digits naming a
// value below 2^31: nothing when a piece is empty ("1,,2", "1,2,") or is
// no such number ("x", "-1", "2a"), so that an editor never acts on an
// index the page did not name.
std::optional<std::vector<uint32_t>> ParseIndexList(std::u16string_view text);

// Options given as letters anywhere in a text, letter case aside; other
// characters are ignored.
struct OptionLetter {
  char16_t letter;  // upper case
  uint32_t bit;
};
// The bits of the letters that text holds.
uint32_t OptionLetters(std::u16string_view text, std::initializer_list<OptionLetter> letters);
