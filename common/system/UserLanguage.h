#pragma once

#include <cstdint>
#include <string_view>

// The user's language as a Windows language identifier (primary language in
// the low 10 bits, sub-language above), which servers and pages were built
// to understand: 0x0804 for Chinese (China), 0x0409 for English (United
// States), and so on.
//
// It comes from the locale the user chose: the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty, in the form language[_territory][.codeset][@modifier].
// A known language with an unknown or missing territory gives that
// language's default; "C", "POSIX", an unknown language and no locale at all
// give 0x0409.
uint16_t GetUserDefaultLangID();

// The identifier of one locale name, by the rule above.
uint16_t LangIdFromLocaleName(std::string_view locale);
