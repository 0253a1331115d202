/*
 * Turns the page's list texts into vectors: SplitLines cuts at newlines and may trim pieces and
 * drop empty ones, ParseIndexList reads comma-separated decimal indexes or gives nothing, and
 * OptionLetters ORs together the bits of the letters found.
 */
#include "host/api/TextLists.h"

#include <algorithm>
#include <limits>

#include "common/text/NoCaseCompare.h"
#include "common/text/TextSplit.h"
#include "common/text/TextTrim.h"

std::vector<std::u16string> SplitLines(std::u16string_view text, ListLines lines) {
  std::vector<std::u16string> pieces;
  SplitString(text, u'\n', pieces);
  if (lines == ListLines::kAsGiven) return pieces;
  for (std::u16string& piece : pieces) TrimW(piece);
  if (lines == ListLines::kTrimmedNonEmpty)
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const std::u16string& p) { return p.empty(); }),
                 pieces.end());
  return pieces;
}

std::optional<std::vector<uint32_t>> ParseIndexList(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  SplitString(text, u',', pieces);
  std::vector<uint32_t> indexes;
  indexes.reserve(pieces.size());
  for (std::u16string& piece : pieces) {
    TrimW(piece);
    // An empty or bad piece rejects the whole list, not just that piece.
    if (piece.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char16_t c : piece) {
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + static_cast<uint64_t>(c - u'0');
      // Checked after every digit, so "2147483648" fails at its last digit and a long run of
      // digits can never wrap the uint64.
      if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    }
    indexes.push_back(static_cast<uint32_t>(value));
  }
  return indexes;
}

uint32_t OptionLetters(std::u16string_view text, std::initializer_list<OptionLetter> letters) {
  std::u16string upper(text);
  // The text is upper-cased once, so each upper-case table letter also matches its lower-case form
  // in the text.
  ToUpperW(upper);
  uint32_t bits = 0;
  for (const OptionLetter& option : letters) {
    if (upper.find(option.letter) != std::u16string::npos) bits |= option.bit;
  }
  return bits;
}
