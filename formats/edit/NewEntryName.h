#pragma once

#include <string>
#include <string_view>

#include "formats/archive/EntryName.h"

// Names given to entries by the editors must not exceed this many bytes in
// the code page, so that a password tag always fits behind them.
inline constexpr uint32_t kVroEditNameBytes = 240;

// Checks a new entry name, already sanitised, and builds its name field.
// Refused, with the reason in why: an empty name, one starting with U+0007
// (which names entries by position), one the code page cannot hold, and one
// longer than kVroEditNameBytes bytes there.
bool MakeNewEntryName(std::u16string_view name, VroNameForm form, VroNameField& field, std::string& why);
