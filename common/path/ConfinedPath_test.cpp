#include "common/path/ConfinedPath.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text/Utf.h"

namespace {

TEST(ConfinedPath, AcceptedNamesStayInTheFolder) {
  struct Case {
    std::u16string folder, name, out;
  };
  const Case cases[] = {
      {u"/out", u"a\\b/c.png", u"/out/a/b/c.png"},
      {u"/out/", u"a//b", u"/out/a/b"},
      {u"/out\\", u"./x/./y", u"/out\\x/y"},
      {u"", u"rel\\name", u"rel/name"},
      {u"/out", u"...", u"/out/..."},
      {u"/out", u"a..b/..c", u"/out/a..b/..c"},
      {u"/out", u"ab:c", u"/out/ab:c"},
      {u"/out", u"dir/", u"/out/dir"},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto path = ConfinedPath(c.folder, c.name, &why);
    ASSERT_TRUE(path) << why;
    EXPECT_EQ(*path, c.out);
  }
}

TEST(ConfinedPath, HostileNamesAreRefusedWithAReason) {
  struct Case {
    std::u16string name;
    const char* reason;
  };
  const Case cases[] = {
      {u"../x", "leads out"},
      {u"a\\..\\..\\x", "leads out"},
      {u"a/../b", "leads out"},
      {u"..", "leads out"},
      {u"/etc/passwd", "absolute"},
      {u"\\\\server\\share\\x", "absolute"},
      {u"\\x", "absolute"},
      {u"C:\\Windows\\x", "drive"},
      {u"c:x", "drive"},
      {u"", "names no file"},
      {u"./\\.", "names no file"},
      {std::u16string(u"a\0b", 3), "NUL"},
      {std::u16string(256, u'n'), "too long"},
      {std::u16string(86, u'\u4e2d'), "too long"},  // 258 bytes in UTF-8
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(ConfinedPath(u"/out", c.name, &why)) << std::string(c.name.begin(), c.name.end());
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(ConfinedPath, TheWholePathIsBounded) {
  std::u16string name;
  for (int k = 0; k < 20; ++k) name += std::u16string(250, u'd') + u'/';
  std::string why;
  EXPECT_FALSE(ConfinedPath(u"/out", name, &why));
  EXPECT_NE(why.find("too long"), std::string::npos) << why;
  EXPECT_LT(why.size(), 300u) << "a long name is cut short in the reason";
  EXPECT_TRUE(ConfinedPath(u"/out", std::u16string(255, u'n')));
}

// Each piece of a composed name is held to the rules on its own, wherever it
// stands: a piece that is absolute or starts with a drive is refused after
// other pieces too, where joining would have hidden it.
TEST(ConfineName, EveryPieceKeepsToTheRules) {
  struct Case {
    std::initializer_list<std::u16string_view> pieces;
    const char* result;  // the name, or the refusal's reason
  };
  const Case cases[] = {
      {{u"archive", u"sprite/a.img", u"3.png"}, "archive/sprite/a.img/3.png"},
      {{u"", u"a.img", u"3.png"}, "a.img/3.png"},
      {{u"", u"", u"x"}, "x"},
      {{u"archive", u"/etc/a.img", u"3.png"}, "absolute"},
      {{u"archive", u"\\\\host\\share", u"3.png"}, "absolute"},
      {{u"archive", u"C:/a.img", u"3.png"}, "drive"},
      {{u"archive", u"sprite", u"c:3.png"}, "drive"},
      {{u"archive", u"a/../../b", u"3.png"}, "leads out"},
      {{u"archive", u"", u""}, "archive"},
      {{u"", u"./", u""}, "names no file"},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto target = ConfineName(u"/out", c.pieces, &why);
    if (target) {
      EXPECT_EQ(WideToUtf8(target->name), c.result);
      EXPECT_EQ(target->folder, u"/out");
      continue;
    }
    EXPECT_NE(why.find(c.result), std::string::npos) << why;
  }
}

TEST(ConfineUserPath, TheLastComponentBeneathItsFolder) {
  const auto target = ConfineUserPath(u"/out/x\\file.bin");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->folder, u"/out/x\\");
  EXPECT_EQ(target->name, u"file.bin");
  EXPECT_EQ(target->Path(), u"/out/x\\file.bin");
  EXPECT_EQ(ConfineUserPath(u"bare")->folder, u"");
  for (const char16_t* none : {u"", u"/out/", u"/out/..", u"/out/."}) EXPECT_FALSE(ConfineUserPath(none));
}

}  // namespace
