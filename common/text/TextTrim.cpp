#include "common/text/TextTrim.h"

#include <algorithm>

namespace {

template <typename String, typename IsSpace>
String& TrimLeft(String& text, IsSpace isSpace) {
  const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
  text.erase(text.begin(), first);
  return text;
}

template <typename String, typename IsSpace>
String& TrimRight(String& text, IsSpace isSpace) {
  const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace);
  text.erase(last.base(), text.end());
  return text;
}

}  // namespace

bool IsSpaceA(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsSpaceW(char16_t c) {
  if (c < 0x100) return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string& TrimLeftA(std::string& text) { return TrimLeft(text, IsSpaceA); }
std::string& TrimRightA(std::string& text) { return TrimRight(text, IsSpaceA); }
std::u16string& TrimLeftW(std::u16string& text) { return TrimLeft(text, IsSpaceW); }
std::u16string& TrimRightW(std::u16string& text) { return TrimRight(text, IsSpaceW); }
std::u16string& TrimW(std::u16string& text) { return TrimLeftW(TrimRightW(text)); }
