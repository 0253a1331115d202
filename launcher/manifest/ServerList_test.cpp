/*
 * Tests the server list's format checks, its two separators, how URLs are filled, and the choice
 * between the environment variable and the embedded list.
 */
#include "launcher/manifest/ServerList.h"

#include <gtest/gtest.h>

#include "common/testing/ScopedEnv.h"
#include "common/text/Utf.h"

namespace {

TEST(ServerList, EntriesNeedOneStringThenOneNumber) {
  struct Case {
    const char16_t* text;
    bool ok;
  };
  // Covers the order of conversions, missing, extra and foreign conversions, a lone trailing '%',
  // a scheme other than http or https, a relative path, and lists that are empty or hold only
  // blanks and separators; "%%" and an upper-case scheme are accepted.
  const Case cases[] = {
      {u"http://127.0.0.1:8080/pin/?app=%s&lcid=%u", true},
      {u"HTTPS://a.example/pin/?app=%s&lcid=%u&x=100%%", true},
      {u"http://a/pin/?lcid=%u&app=%s", false},
      {u"http://a/pin/?app=%s", false},
      {u"http://a/pin/?app=%s&lcid=%u&again=%s", false},
      {u"http://a/pin/?app=%s&lcid=%d", false},
      {u"http://a/pin/?app=%n%s&lcid=%u", false},
      {u"http://a/pin/?app=%s&lcid=%u%", false},
      {u"ftp://a/pin/?app=%s&lcid=%u", false},
      {u"/pin/?app=%s&lcid=%u", false},
      {u"", false},
      {u" \\n \n", false},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> formats;
    std::string why;
    EXPECT_EQ(ParseServerList(c.text, formats, why), c.ok) << WideToUtf8(c.text) << ": " << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
    }
  }
}

TEST(ServerList, EntriesAreSplitAtBothKindsOfLineBreak) {
  std::vector<std::u16string> formats;
  std::string why;
  // Leading blanks, the "\\n" pair, a blank line and a trailing line feed still give exactly three
  // trimmed entries.
  ASSERT_TRUE(ParseServerList(u" http://a/%s/%u \\nhttp://b/%s/%u\n\nhttp://c/%s/%u\n", formats, why)) << why;
  EXPECT_EQ(formats, (std::vector<std::u16string>{u"http://a/%s/%u", u"http://b/%s/%u", u"http://c/%s/%u"}));
  EXPECT_EQ(FormatServerUrl(formats[0], u"Zan_Carvester", 2052), u"http://a/Zan_Carvester/2052");
  // "%%" becomes a single '%', and the encoded product word goes in unchanged.
  EXPECT_EQ(FormatServerUrl(u"http://x/?a=%s&b=%u&c=100%%", u"Zan%20C", 1033), u"http://x/?a=Zan%20C&b=1033&c=100%");
}

TEST(ServerList, TheEmbeddedListUnlessTheVariableIsSet) {
  std::vector<std::u16string> formats;
  std::string why;
  {
    // With the variable unset, the embedded list is read; it holds three entries.
    ScopedEnv unset(kServerListVariable, nullptr);
    ASSERT_TRUE(GetServerList(formats, why)) << why;
    EXPECT_EQ(formats.size(), 3u);
  }
  {
    ScopedEnv set(kServerListVariable, "http://127.0.0.1:1/pin/?app=%s&lcid=%u");
    ASSERT_TRUE(GetServerList(formats, why)) << why;
    EXPECT_EQ(formats, std::vector<std::u16string>{u"http://127.0.0.1:1/pin/?app=%s&lcid=%u"});
  }
  {
    ScopedEnv bad(kServerListVariable, "http://127.0.0.1:1/pin/?app=%s");
    EXPECT_FALSE(GetServerList(formats, why));
    // When the variable's list is bad, the reason is prefixed with the variable's name.
    EXPECT_NE(why.find(kServerListVariable), std::string::npos) << why;
  }
}

}  // namespace
