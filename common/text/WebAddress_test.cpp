#include "common/text/WebAddress.h"

#include <gtest/gtest.h>

#include "common/text/Utf.h"

namespace {

TEST(WebAddress, OnlyHttpAndHttpsAddressesWithAHost) {
  struct Case {
    std::u16string text;
    const char* why;  // nullptr: accepted
  };
  const Case cases[] = {
      {u"https://example.com/zan", nullptr},
      {u"HTTP://example.com", nullptr},
      {u"http://user:pw@example.com:8080/a?b#c", nullptr},
      {u"http://[::1]:80/x", nullptr},
      {u"http://例子.测试/下载", nullptr},
      {u"file:///home/u/a.desktop", "\"file:///home/u/a.desktop\" is not an http or https address"},
      {u"/usr/share/applications/evil.desktop",
       "\"/usr/share/applications/evil.desktop\" is not an http or https address"},
      {u"smb://host/share", "\"smb://host/share\" is not an http or https address"},
      {u"javascript:alert(1)", "\"javascript:alert(1)\" is not an http or https address"},
      {u"http:example.com", "\"http:example.com\" is not an http or https address"},
      {u"-https://example.com", "\"-https://example.com\" is not an http or https address"},
      {u"", "\"\" is not an http or https address"},
      {u"https://", "\"https://\" names no host"},
      {u"https:///etc/passwd", "\"https:///etc/passwd\" names no host"},
      {u"http://user@:80/", "\"http://user@:80/\" names no host"},
      {u"http://host:8o/", "\"http://host:8o/\" has a port that is not a number"},
      {u"https://exa mple.com", "\"https://exa mple.com\" holds a blank or a control character"},
      {u"https://example.com/\x1b]0;x\a", "\"https://example.com/\\x1B]0;x\\x07\" holds a blank or a control character"},
      {u"https://example.com/\u0085", "\"https://example.com/\\x85\" holds a blank or a control character"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(IsWebAddress(c.text, &why), c.why == nullptr) << WideToUtf8(c.text);
    EXPECT_EQ(why, c.why ? c.why : "") << WideToUtf8(c.text);
  }
}

}  // namespace
