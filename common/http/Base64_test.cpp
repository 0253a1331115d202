/*
 * Checks the RFC 4648 test vectors and that long input has no line breaks.
 */
#include "common/http/Base64.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Base64, Rfc4648Vectors) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"u:p", "dTpw"},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.bytes, std::strlen(c.bytes)), c.text) << c.bytes;
  // Each 3 bytes of 0xFF are 24 one bits, which make four '/' characters. 60 bytes are 20 groups,
  // so 80 characters with no padding.
  const std::string long60(60, '\xFF');  // no line breaks, however long
  EXPECT_EQ(Base64Encode(long60.data(), long60.size()), std::string(80, '/'));
}

}  // namespace
