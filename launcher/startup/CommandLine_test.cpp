/*
 * Checks that ParseLauncherCommandLine tells an existing path from key-value items, decodes each
 * value and ignores unknown keys. Also checks that a StageCommandLine output parses back to the
 * path and the open value it was built from.
 */
#include "launcher/startup/CommandLine.h"

#include <gtest/gtest.h>

#include "common/testing/TestSupport.h"
#include "common/text/Utf.h"

namespace {

TEST(CommandLine, FormsOfTheCommandLine) {
  testing_support::TempDir dir;
  // The blank and the comma in the name prove that an existing path is taken whole, not split at
  // ','.
  testing_support::WriteFileBytes(dir.path() / "a b,c.vro", {1});
  const std::u16string file = dir.Wide("a b,c.vro");
  struct Case {
    const char* what;
    std::u16string text;
    LauncherCommand expected;
  };
  // Expected fields run in struct order: openEncoded, openPlain, updatePath, deletePath.
  const Case cases[] = {
      {"an existing file", file, {u"", file, u"", u""}},
      {"a quoted path is items, without open", u"\"" + file + u"\"", {}},
      {"nothing", u"", {}},
      {"open with ',' and ':' encoded", u"open:%2Fx%2Cy%3Az.vro", {u"%2Fx%2Cy%3Az.vro", u"/x,y:z.vro", u"", u""}},
      {"second stage", u"update:%2Fopt%2FLauncher,open:", {u"", u"", u"/opt/Launcher", u""}},
      {"third stage", u"del:%2Fopt%2FNewLauncher.dat, open:a%20b", {u"a%20b", u"a b", u"", u"/opt/NewLauncher.dat"}},
      {"other keys are ignored", u"pin:5,x", {}},
  };
  for (const Case& c : cases) {
    const LauncherCommand got = ParseLauncherCommandLine(c.text);
    EXPECT_EQ(WideToUtf8(got.openPlain), WideToUtf8(c.expected.openPlain)) << c.what;
    EXPECT_EQ(WideToUtf8(got.updatePath), WideToUtf8(c.expected.updatePath)) << c.what;
    EXPECT_EQ(WideToUtf8(got.deletePath), WideToUtf8(c.expected.deletePath)) << c.what;
    // The existing file's encoded form depends on the temporary path, so it is checked by its
    // properties below instead.
    if (c.text != file) {
      EXPECT_EQ(WideToUtf8(got.openEncoded), WideToUtf8(c.expected.openEncoded)) << c.what;
    }
  }
  // An existing file travels on encoded, with nothing left that ',' or ':'
  // could cut, and decodes back to itself.
  const std::u16string encoded = ParseLauncherCommandLine(file).openEncoded;
  EXPECT_EQ(encoded.find_first_of(u",:"), std::u16string::npos);
  EXPECT_EQ(ParseLauncherCommandLine(u"open:" + encoded).openPlain, file);
}

TEST(CommandLine, StageCommandLinesRoundTrip) {
  const std::u16string self = u"/opt/zan carvester/NewLauncher.dat";
  const std::u16string line = StageCommandLine(u"update", self, u"%2Fa%2Cb");
  // '/' becomes %2F and the blank %20, while the open value is copied verbatim.
  EXPECT_EQ(WideToUtf8(line), "update:%2Fopt%2Fzan%20carvester%2FNewLauncher.dat,open:%2Fa%2Cb");
  const LauncherCommand parsed = ParseLauncherCommandLine(line);
  EXPECT_EQ(parsed.updatePath, self);
  EXPECT_EQ(parsed.openPlain, u"/a,b");
  EXPECT_EQ(parsed.openEncoded, u"%2Fa%2Cb");
}

}  // namespace
