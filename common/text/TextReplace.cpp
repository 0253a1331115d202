#include "common/text/TextReplace.h"

#include <algorithm>

std::u16string& ReplaceAllW(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return text;
  size_t at = text.find(from);
  if (at == std::u16string::npos) return text;
  // Build the result in one pass: replacing in place would move the tail once
  // per occurrence.
  std::u16string result;
  result.reserve(text.size());
  size_t start = 0;
  for (; at != std::u16string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start);
    result.append(to);
    start = at + from.size();
  }
  result.append(text, start);
  text = std::move(result);
  return text;
}

std::u16string& ReplaceCharW(std::u16string& text, char16_t from, char16_t to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}
