/*
 * Quotes a wide text for a message. It cuts the text to kMaxShownCharacters units, stepping back
 * one when the cut would split a surrogate pair, writes C0 and C1 controls as \xNN and converts
 * the result to UTF-8.
 */
#include "common/text/ShownText.h"

#include <algorithm>

#include "common/text/TextFormat.h"
#include "common/text/Utf.h"

std::string ShownText(std::u16string_view text) {
  size_t kept = std::min(text.size(), kMaxShownCharacters);
  // A character of two units stays whole or goes whole.
  if (kept < text.size() && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF) --kept;
  std::u16string shown;
  for (const char16_t c : text.substr(0, kept)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      shown += MakeFormatStringW("\\x{:02X}", static_cast<unsigned>(c));
    else
      shown += c;
  }
  return "\"" + WideToUtf8(shown) + "\"" + (kept < text.size() ? "..." : "");
}
