#include "host/shell/PageLooks.h"

#include <gtest/gtest.h>

namespace {

// Reports as the page's prelude sends them, and what the program takes from
// them: a colour that covers nothing, or is not one, leaves the window's
// colour alone; a report that is not the page's object is no report.
TEST(PageLooksTest, ReadsTheLanguageAndTheColourThePageShows) {
  const struct {
    const char* report;
    bool valid;
    QString language;
    QColor background;
  } cases[] = {
      {R"js({"lang":"zh-CN","background":"rgb(21, 23, 27)"})js", true, "zh-CN", QColor(21, 23, 27)},
      {R"js({"lang":"","background":"rgba(238, 240, 243, 1)"})js", true, "", QColor(238, 240, 243)},
      // Half covering: what shows is the page's colour over the browser's white.
      {R"js({"lang":"en","background":"rgba(0, 0, 0, 0.5)"})js", true, "en", QColor(128, 128, 128)},
      {R"js({"lang":"en","background":"rgba(0, 0, 0, 0)"})js", true, "en", QColor()},
      {R"js({"lang":"en","background":"red"})js", true, "en", QColor()},
      {R"js({"lang":"en","background":"rgb(300, 0, 0)"})js", true, "en", QColor()},
      {R"js({"lang":"en"})js", false, "", QColor()},
      {R"js({"lang":7,"background":"rgb(0, 0, 0)"})js", false, "", QColor()},
      {R"js(["en","rgb(0, 0, 0)"])js", false, "", QColor()},
      {"not json", false, "", QColor()},
  };
  for (const auto& c : cases) {
    const std::optional<PageLooks> looks = ParsePageLooks(QString::fromUtf8(c.report));
    ASSERT_EQ(looks.has_value(), c.valid) << c.report;
    if (!looks) continue;
    EXPECT_EQ(looks->language, c.language) << c.report;
    EXPECT_EQ(looks->background, c.background) << c.report;
  }
}

}  // namespace
