#include "formats/archive/EntryName.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/text/CodePage.h"
#include "formats/archive/Vro.h"
#include "formats/testing/Fixtures.h"

namespace {

VroNameField Encoded(std::u16string_view name, VroNameForm form = VroNameForm::kEncoded) {
  VroNameField field{};
  std::string why;
  EXPECT_TRUE(EncodeEntryName(name, form, field, &why)) << why;
  return field;
}

// Our encoder must produce the bytes the independent builder writes: this pins
// the name key, which every archive written so far depends on.
TEST(EntryName, EncodesAsTheBuilderDoes) {
  const auto file = testing_support::ReadFileBytes(formats_testing::Fixtures::Get().Path("encoded_names.vro"));
  VroNameField stored;
  std::memcpy(stored.data(), file.data() + kVroHeaderSize + 8, stored.size());
  EXPECT_EQ(Encoded(u"\u4e2d\u6587/\u540d\u5b57.img"), stored);
}

TEST(EntryName, RoundTripsInBothForms) {
  for (const auto form : {VroNameForm::kPlain, VroNameForm::kEncoded}) {
    for (const std::u16string& name :
         std::vector<std::u16string>{u"", u"a/b\\c.img", u"\u4e2d\u6587.img", std::u16string(254, u'x')}) {
      const VroNameField field = Encoded(name, form);
      EXPECT_EQ(HasEncodedNameMarker(field), form == VroNameForm::kEncoded);
      Vro vro;
      EXPECT_EQ(vro.DecodeEntryName(field), name);
      EXPECT_EQ(vro.flags(), form == VroNameForm::kEncoded ? VRO_NAMES_ENCODED : 0u);
    }
  }
}

TEST(EntryName, RefusesNamesThatDoNotFit) {
  struct Case {
    std::u16string name;
    const char* why;
  };
  const Case cases[] = {
      {std::u16string(255, u'x'), "longer than 254 bytes"},
      {std::u16string(128, u'\u4e2d'), "256 bytes in the code page"},
      {std::u16string(u"a\0b", 3), "a NUL"},
      {u"smile\U0001F600", "a character the code page cannot hold"},
  };
  for (const auto& c : cases) {
    VroNameField field;
    field.fill(0xAB);
    std::string why;
    EXPECT_FALSE(EncodeEntryName(c.name, VroNameForm::kEncoded, field, &why)) << c.why;
    EXPECT_FALSE(why.empty()) << c.why;
    EXPECT_EQ(field[0], 0xAB) << c.why;
  }
}

TEST(EntryName, PasswordTags) {
  VroNameField field = Encoded(u"secret.img");
  ASSERT_TRUE(SetEntryPasswordTag(field, 0x01020304));
  EXPECT_EQ(field[254], '/');
  EXPECT_EQ(field[255], '/');
  EXPECT_EQ(EntryPasswordTag(field), 0x01020304u);
  EXPECT_EQ(EntryNameBytes(field), "secret.img");
  ASSERT_TRUE(SetEntryPasswordTag(field, 0));
  EXPECT_EQ(EntryPasswordTag(field), 0u);
  EXPECT_TRUE(HasEncodedNameMarker(field));

  VroNameField plain = Encoded(u"plain.img", VroNameForm::kPlain);
  const VroNameField before = plain;
  EXPECT_FALSE(SetEntryPasswordTag(plain, 7));
  EXPECT_EQ(plain, before);

  // The tag would overwrite the end of a name that reaches byte 250.
  VroNameField longName = Encoded(std::u16string(250, u'n'));
  EXPECT_FALSE(SetEntryPasswordTag(longName, 7));
  VroNameField fits = Encoded(std::u16string(249, u'n'));
  EXPECT_TRUE(SetEntryPasswordTag(fits, 7));
  EXPECT_EQ(EntryNameBytes(fits), std::string(249, 'n'));
}

TEST(EntryName, SanitiseAndBaseName) {
  std::u16string name = u"a|b:c?d,e;f/g.h";
  SanitizeEntryName(name);
  EXPECT_EQ(name, u"a_b_c_d_e_f/g.h");
  // Every length around the eight units done at a time, with the characters
  // at the start, the end and in between; units that merely share a byte with
  // them (U+017C, U+3A00) or look like them (U+FF1A) stay.
  const std::u16string pattern = u"|x\u017c:\u3a00?\uff1a,y;";
  for (size_t length = 0; length <= 20; ++length) {
    std::u16string text;
    std::u16string expected;
    for (size_t i = 0; i < length; ++i) {
      const char16_t c = pattern[(i * 3 + length) % pattern.size()];
      text += c;
      expected += std::u16string_view(u"|:?,;").find(c) != std::u16string_view::npos ? u'_' : c;
    }
    SanitizeEntryName(text);
    EXPECT_EQ(text, expected) << length;
  }
  EXPECT_EQ(EntryBaseName(u"x/y\\z/w"), u"z/w");
  EXPECT_EQ(EntryBaseName(u"x/y/z"), u"z");
  EXPECT_EQ(EntryBaseName(u"z"), u"z");
  EXPECT_EQ(EntryBaseName(u"dir/"), u"");
}

}  // namespace
