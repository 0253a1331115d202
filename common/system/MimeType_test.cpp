/*
 * Checks GetMimeType on plain names, paths and URLs, and MimeTable::Parse on a small text in the
 * /etc/mime.types format. Each lookup starts with out set to "stale", so a failing lookup must
 * also empty it.
 */
#include "common/system/MimeType.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/text/Utf.h"

namespace {

TEST(GetMimeType, ByTheExtensionOfTheLastComponent) {
  struct Case {
    const char16_t* name;
    const char* type;  // nullptr: none
  };
  const Case cases[] = {
      {u"index.html", "text/html"},
      {u"ui\\js\\App.JS", "text/javascript"},
      {u"fonts/x.woff2", "font/woff2"},
      {u"client://zan_carvester/ui/a.png?v=2#top", "image/png"},
      {u"http://host/page.css#x.zip", "text/css"},
      {u"a.dir\\file", nullptr},
      {u"noextension", nullptr},
      {u"file.", nullptr},
      {u"archive.vro", nullptr},
      {u"", nullptr},
  };
  for (const Case& c : cases) {
    std::u16string type = u"stale";
    EXPECT_EQ(GetMimeType(c.name, type), c.type != nullptr) << WideToUtf8(c.name);
    EXPECT_EQ(WideToUtf8(type), c.type ? c.type : "") << WideToUtf8(c.name);
  }
}

TEST(GetMimeType, TheSystemTableFillsIn) {
  // Skipped when the system table is absent.
  if (!std::filesystem::exists("/etc/mime.types")) GTEST_SKIP() << "no /etc/mime.types here";
  std::u16string type;
  EXPECT_TRUE(GetMimeType(u"package.DEB", type));
  EXPECT_EQ(type, u"application/vnd.debian.binary-package");
}

TEST(MimeTable, ParsesTheSystemFormat) {
  MimeTable table;
  table.Parse(
      "# comment line\n"
      "text/x-first\tone  two # three\n"
      "\n"
      "notatype four\n"
      "text/x-second ONE five\r\n"
      "text/x-bare\n");
  struct Case {
    const char16_t* extension;
    const char* type;
  };
  // "three" lies inside a comment and "four" sits on a line whose first word has no '/'. "ONE" on
  // a later line does not replace the first type of "one".
  const Case cases[] = {{u"one", "text/x-first"}, {u"TWO", "text/x-first"}, {u"five", "text/x-second"},
                        {u"three", nullptr},      {u"four", nullptr},       {u"notatype", nullptr}};
  for (const Case& c : cases) {
    const std::string* type = table.Find(c.extension);
    EXPECT_EQ(type ? *type : "", c.type ? c.type : "") << WideToUtf8(c.extension);
  }
}

}  // namespace
