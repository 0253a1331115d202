#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/ScriptArgs.h"
#include "host/script/ScriptFunctionTable.h"
#include "host/script/ScriptValue.h"

// Arguments that the editing functions share.

// Numbers: an Int32 or a string holding one; kIntegerArg takes unsigned
// values too (read as the same 32 bits).
inline constexpr unsigned kSignedArg = kArgInt | kArgText;
inline constexpr unsigned kIntegerArg = kArgInt | kArgUInt | kArgText;

// An argument read as text whatever its kind (a fill pattern, option
// letters): the page's text of the value, but nothing for an absent,
// undefined or null value, whose text ("undefined", "null") the page never
// meant as a pattern or as letters.
std::u16string TextOfAnyKind(const ScriptValue* value);

// The archive's key and an entry's name, the first two arguments of the
// frame and palette functions; nothing when either is not text.
struct EntryArgs {
  std::u16string key;
  std::u16string name;
};
std::optional<EntryArgs> ReadEntryArgs(const ScriptCall& call);

// The indexes (ParseIndexList) of the text argument at position; nothing
// when it is not text or names something that is no index, which the debug
// output tells under the function's name.
std::optional<std::vector<uint32_t>> ReadIndexList(const ScriptCall& call, size_t position,
                                                   std::u16string_view function);
