#include "common/digest/HexText.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>

void HexEncodeW(const uint8_t* data, uint32_t size, std::u16string& out) {
  out.clear();
  if (!data) return;
  std::string text;
  CryptoPP::StringSource(data, size, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(text), true));
  out.assign(text.begin(), text.end());
}

void HexDecodeW(std::string& out, std::u16string_view text) {
  out.clear();
  // The decoder skips what is not a digit; characters beyond ASCII are
  // dropped here so that no part of one can pass for a digit.
  std::string ascii;
  ascii.reserve(text.size());
  for (char16_t c : text)
    if (c < 0x80) ascii += static_cast<char>(c);
  CryptoPP::StringSource(ascii, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(out)));
}
