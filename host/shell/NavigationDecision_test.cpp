#include "host/shell/NavigationDecision.h"

#include <gtest/gtest.h>

#include <string>

#include "common/debug/DebugOutput.h"
#include "common/text/Utf.h"

namespace {

TEST(NavigationDecisionTest, Table) {
  const std::u16string webs = u"https://example\\.org/help/.*\n(\nhttp://127\\.0\\.0\\.1:\\d+/.*";
  struct Case {
    std::u16string url;
    std::u16string accesswebs;
    Navigation expected;
  };
  const Case cases[] = {
      // admitted by a line: the whole URL, any case, a later line after a bad one
      {u"https://example.org/help/a.htm", webs, Navigation::kBrowse},
      {u"HTTPS://EXAMPLE.ORG/HELP/a.htm", webs, Navigation::kBrowse},
      {u"http://127.0.0.1:8080/page", webs, Navigation::kBrowse},
      // a line that matches only a part of the URL does not admit it
      {u"https://example.org/help/a.htm", u"example\\.org", Navigation::kOpenWithSystem},
      {u"https://evil.test/?https://example.org/help/", webs, Navigation::kOpenWithSystem},
      // the program's own pages and the browser's empty documents
      {u"client://zan_carvester/ui/index.htm", u"", Navigation::kBrowse},
      {u"CLIENT://ZAN_CARVESTER/UI/", u"", Navigation::kBrowse},
      {u"about:blank", u"", Navigation::kBrowse},
      // the system gets web and mail addresses only
      {u"http://other.test/", u"", Navigation::kOpenWithSystem},
      {u"mailto:someone@example.org", webs, Navigation::kOpenWithSystem},
      {u"file:///etc/passwd", u"", Navigation::kRefuse},
      {u"javascript:alert(1)", u"", Navigation::kRefuse},
      {u"data:text/html,hi", u"", Navigation::kRefuse},
      {u"steam://run/1", u"", Navigation::kRefuse},
      {u"/relative/without/scheme", u"", Navigation::kRefuse},
      // an admitting line may admit anything, even what would be refused
      {u"file:///tmp/a.htm", u"file:///tmp/.*", Navigation::kBrowse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NavigationDecision(c.url, c.accesswebs), c.expected)
        << WideToUtf8(c.url) << " with " << WideToUtf8(c.accesswebs);
  }
}

TEST(NavigationDecisionTest, BadLinesAndRefusalsAreLogged) {
  std::u16string log;
  DebugSink previous = SetDebugSink([&log](std::u16string_view text) { log += text; });
  EXPECT_EQ(NavigationDecision(u"http://a.test/", u"(\nhttp://a\\.test/"), Navigation::kBrowse);
  EXPECT_EQ(NavigationDecision(u"file:///x", u""), Navigation::kRefuse);
  SetDebugSink(previous);
  EXPECT_NE(log.find(u"accesswebs: line skipped"), std::u16string::npos) << WideToUtf8(log);
  EXPECT_NE(log.find(u"Navigation refused -> file:///x"), std::u16string::npos) << WideToUtf8(log);
}

}  // namespace
