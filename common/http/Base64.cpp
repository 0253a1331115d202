/*
 * Encodes bytes as single-line Base64 text through Crypto++.
 */
#include "common/http/Base64.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

// With pumpAll true the source pushes all bytes at once. It owns the encoder and sink it is given,
// and false turns off line breaks.
std::string Base64Encode(const void* bytes, size_t length) {
  std::string text;
  CryptoPP::StringSource(static_cast<const CryptoPP::byte*>(bytes), length, true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  return text;
}
