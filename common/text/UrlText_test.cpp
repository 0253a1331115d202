#include "common/text/UrlText.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "common/text/TestCommand.h"

namespace {

std::string Encoded(std::string text, std::string& (*encode)(std::string&)) { return encode(text); }

std::string Hex(std::string_view bytes) {
  std::string hex;
  for (const unsigned char c : bytes) {
    hex += "0123456789abcdef"[c >> 4];
    hex += "0123456789abcdef"[c & 15];
  }
  return hex;
}

TEST(UrlTextTest, NarrowEncodingAndDecoding) {
  EXPECT_EQ(Encoded("a b/c%41", UrlEncodeA), "a%20b/c%41");
  EXPECT_EQ(Encoded("a b/c%41", UrlEncodeComponentA), "a%20b%2Fc%2541");
  EXPECT_EQ(Encoded("!#$&'()*+,/:;=?@-._~%", UrlEncodeA), "!#$&'()*+,/:;=?@-._~%");
  EXPECT_EQ(Encoded("\xE4\xB8\xAD\n\"", UrlEncodeA), "%E4%B8%AD%0A%22");

  struct Case {
    std::string text, decoded;
  };
  const Case cases[] = {
      {"%41%62", "Ab"},  {"x+y", "x+y"}, {"%e4%B8%ad", "\xE4\xB8\xAD"}, {"%00", std::string(1, '\0')},
      // A '%' without two hexadecimal digits after it stays as it is.
      {"a%2", "a%2"},    {"a%", "a%"},   {"%%41", "%A"},                {"%4G", "%4G"},
      {"%GG", "%GG"},    {"%%", "%%"},   {"100%", "100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encoded(c.text, UrlDecodeA), c.decoded) << c.text;
}

// Python's urllib is the independent reference: quote() with the kept
// characters as "safe" encodes the same way, and unquote_to_bytes() leaves
// malformed escapes alone as UrlDecodeA does.
TEST(UrlTextTest, AgreesWithPythonOnAnyBytes) {
  std::mt19937 random(77);
  const std::string alphabet = "%%%0129aAfFgG+ /?#&=~!'()*:@\x80\xE4\xFF";
  std::vector<std::string> inputs;
  std::string hexLines;
  for (int i = 0; i < 300; ++i) {
    std::string text(random() % 24, '\0');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    inputs.push_back(text);
    hexLines += Hex(text) + '\n';
  }
  const auto python = test_command::RunPython(
      "import sys, urllib.parse as p\n"
      "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
      "    b = bytes.fromhex(line)\n"
      "    print(p.quote(b, safe=\"!#$&'()*+,/:;=?@%\"), p.quote(b, safe=\"!'()*\"),"
      " p.unquote_to_bytes(b).hex(), sep='\\t')\n",
      hexLines);
  ASSERT_EQ(python.status, 0);
  std::istringstream lines(python.text);
  for (const std::string& input : inputs) {
    std::string encoded, component, decodedHex;
    ASSERT_TRUE(std::getline(lines, encoded, '\t') && std::getline(lines, component, '\t') &&
                std::getline(lines, decodedHex));
    EXPECT_EQ(Encoded(input, UrlEncodeA), encoded);
    EXPECT_EQ(Encoded(input, UrlEncodeComponentA), component);
    EXPECT_EQ(Hex(Encoded(input, UrlDecodeA)), decodedHex);
  }
}

TEST(UrlTextTest, WideEncodingAndDecoding) {
  std::u16string text = u"\u4E2D a\xDC81";
  EXPECT_EQ(UrlEncodeComponentW(text), u"%E4%B8%AD%20a%81");
  EXPECT_EQ(UrlDecodeW(text), u"\u4E2D a\xDC81");
  struct Case {
    std::u16string text, decoded;
  };
  const Case cases[] = {
      {u"%E4%B8%AD.img", u"\u4E2D.img"},
      {u"\u4E2D%20\u6587", u"\u4E2D \u6587"},  // characters that were not encoded stay
      {u"%FF%41", u"\xDCFF" u"A"},
      {u"%4G%", u"%4G%"},
  };
  for (const Case& c : cases) {
    std::u16string decoded = c.text;
    EXPECT_EQ(UrlDecodeW(decoded), c.decoded);
  }
}

TEST(UrlTextTest, SplitsUrls) {
  struct Case {
    std::u16string url;
    UrlPartsW parts;  // scheme, host, port, user, password, path, query
  };
  const Case cases[] = {
      {u"https://me:secret@example.com:8443/dir/file.bin?a=1&b=2",
       {u"https", u"example.com", u"8443", u"me", u"secret", u"dir/file.bin", u"a=1&b=2"}},
      {u"HTTP://host", {u"HTTP", u"host", u"80", u"", u"", u"", u""}},
      {u"host:", {u"", u"host", u"", u"", u"", u"", u""}},
      {u"ftp://host:/x", {u"ftp", u"host", u"21", u"", u"", u"x", u""}},
      {u"Https://h/?q", {u"Https", u"h", u"443", u"", u"", u"", u"q"}},
      {u"client://zan_carvester/ui/a/b.htm", {u"client", u"zan_carvester", u"", u"", u"", u"ui/a/b.htm", u""}},
      {u"http://u@h/p?x?y", {u"http", u"h", u"80", u"u", u"", u"p", u"x?y"}},
      {u"//h:81", {u"", u"h", u"81", u"", u"", u"", u""}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    const UrlPartsW parts = SplitUrlW(c.url);
    SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
    EXPECT_EQ(parts.scheme, c.parts.scheme);
    EXPECT_EQ(parts.host, c.parts.host);
    EXPECT_EQ(parts.port, c.parts.port);
    EXPECT_EQ(parts.user, c.parts.user);
    EXPECT_EQ(parts.password, c.parts.password);
    EXPECT_EQ(parts.path, c.parts.path);
    EXPECT_EQ(parts.query, c.parts.query);
  }
  const UrlPartsA narrow = SplitUrlA("http://a:b@h:8080/p?q");
  EXPECT_EQ(narrow.host + "|" + narrow.port + "|" + narrow.user + "|" + narrow.password + "|" + narrow.path + "|" +
                narrow.query,
            "h|8080|a|b|p|q");
}

}  // namespace
