/*
 * Checks the locale-name mapping against a table of names with codesets, modifiers and unknown
 * territories, and checks which locale variable takes precedence.
 */
#include "common/system/UserLanguage.h"

#include <gtest/gtest.h>

#include "common/testing/ScopedEnv.h"

namespace {

TEST(UserLanguage, LocaleNamesGiveWindowsLanguageIds) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"zh_CN.UTF-8", 0x0804}, {"zh_TW.UTF-8", 0x0404}, {"zh_HK", 0x0C04}, {"zh", 0x0804},
      {"zh_XX.GBK", 0x0804},   {"en_US.UTF-8", 0x0409}, {"en_GB@euro", 0x0809}, {"de_DE.UTF-8", 0x0407},
      {"de_AT", 0x0C07},       {"pt_BR", 0x0416},       {"ja_JP.eucJP", 0x0411}, {"C", 0x0409},
      {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},     {"xx_YY", 0x0409},       {"", 0x0409},
  };
  for (const auto& [locale, id] : cases) EXPECT_EQ(LangIdFromLocaleName(locale), id) << locale;
}

TEST(UserLanguage, TheFirstLocaleVariableThatIsSetWins) {
  // An empty LC_ALL is skipped, so LC_MESSAGES (Japanese) wins over LANG (German).
  ScopedEnv all("LC_ALL", "");
  ScopedEnv messages("LC_MESSAGES", "ja_JP.UTF-8");
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
  // Once LC_MESSAGES no longer counts, LANG decides.
  ScopedEnv none("LC_MESSAGES", nullptr);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
}

}  // namespace
