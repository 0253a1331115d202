/*
 * Turns a POSIX locale name into a Windows language identifier by looking it up in a table.
 * GetUserDefaultLangID takes the first non-empty locale variable and hands it to
 * LangIdFromLocaleName.
 */
#include "common/system/UserLanguage.h"

#include <cstdlib>
#include <string>

namespace {

struct Language {
  std::string_view code;  // language or language_territory
  uint16_t id;
};

// Territories first: the first entry whose code matches wins, and a bare
// language code stands for its default territory.
constexpr Language kLanguages[] = {
    {"zh_CN", 0x0804}, {"zh_SG", 0x1004}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_MO", 0x1404},
    {"zh", 0x0804},    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409},
    {"en_IE", 0x1809}, {"en", 0x0409},    {"ja", 0x0411},    {"ko", 0x0412},    {"de_AT", 0x0C07},
    {"de_CH", 0x0807}, {"de", 0x0407},    {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C},
    {"fr", 0x040C},    {"es_MX", 0x080A}, {"es", 0x0C0A},    {"pt_BR", 0x0416}, {"pt", 0x0816},
    {"it", 0x0410},    {"ru", 0x0419},    {"uk", 0x0422},    {"pl", 0x0415},    {"nl_BE", 0x0813},
    {"nl", 0x0413},    {"sv", 0x041D},    {"da", 0x0406},    {"nb", 0x0414},    {"fi", 0x040B},
    {"cs", 0x0405},    {"hu", 0x040E},    {"tr", 0x041F},    {"el", 0x0408},    {"ar", 0x0401},
    {"he", 0x040D},    {"th", 0x041E},    {"vi", 0x042A},    {"id", 0x0421},    {"ms", 0x043E},
};

constexpr uint16_t kEnglishUs = 0x0409;

}  // namespace

uint16_t LangIdFromLocaleName(std::string_view locale) {
  // The codeset and modifier are cut off: "zh_CN.UTF-8" becomes "zh_CN" and "en_GB@euro" becomes
  // "en_GB".
  const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  // The language is the part before '_', so "zh_XX" gives "zh" and "C" stays "C".
  const std::string_view language = name.substr(0, name.find('_'));
  for (const Language& entry : kLanguages)
    if (entry.code == name || entry.code == language) return entry.id;
  // "C", "POSIX", "C.UTF-8" and "" match no entry and end here.
  return kEnglishUs;
}

uint16_t GetUserDefaultLangID() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty value counts as unset, so LC_ALL="" passes on to LC_MESSAGES.
    if (value != nullptr && value[0] != '\0') return LangIdFromLocaleName(value);
  }
  return kEnglishUs;
}
