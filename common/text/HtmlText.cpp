/*
 * Rewrites a string in place, replacing the six characters Entity knows with their entities and
 * copying every other unit; one template serves both the byte and the UTF-16 form.
 */
#include "common/text/HtmlText.h"

#include <string_view>

namespace {

// The entity of an escaped character, or empty.
std::string_view Entity(char32_t c) {
  switch (c) {
    case '&': return "&amp;";
    case ' ': return "&nbsp;";
    case '\'': return "&apos;";
    case '"': return "&quot;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return {};
  }
}

template <typename String>
String& Escape(String& text) {
  String out;
  out.reserve(text.size());
  for (const auto c : text) {
    // A byte above 0x7F is a negative char, and the cast gives a value that no case matches, so
    // the byte is copied unchanged.
    const std::string_view entity = Entity(static_cast<char32_t>(c));
    if (entity.empty()) {
      out += c;
      continue;
    }
    out.append(entity.begin(), entity.end());
  }
  // The output is built separately and moved in at the end.
  text = std::move(out);
  return text;
}

}  // namespace

std::string& HtmlEscapeA(std::string& text) { return Escape(text); }
std::u16string& HtmlEscapeW(std::u16string& text) { return Escape(text); }
