#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/script/PagePort.h"
#include "host/script/ScriptValue.h"

// The readers of the native functions' arguments. Each takes the argument
// (null when it is absent) and gives nothing when the argument is absent or
// of a kind it does not accept; the function then answers its failure value
// (required argument) or takes its default (optional one).

// Kinds an integer argument accepts.
enum ScriptIntegerKinds : unsigned {
  kArgInt = 1,   // an Int32 value
  kArgUInt = 2,  // a value in [0, 2^32) (an Int32 that is not negative, or a UInt32)
  kArgText = 4,  // a string, converted as the page converts it; not one whose
                 // number lies outside [-2^31, 2^32), which would wrap
};

// A text argument that must be a string.
std::optional<std::u16string> ReadString(const ScriptValue* value);
// A text argument read whatever its kind: the page's text of the value
// (empty where its conversion throws).
std::optional<std::u16string> ReadAnyText(const ScriptValue* value);

// Paths from the page come in the Windows form as well as ours: '\'
// separates folders as '/' does. Every function reads a path argument
// through ReadPath, and a path inside a text (one of a list's lines)
// through ToNativeSeparators (common/path/PathSplit.h), so the system sees
// '/' only. (Archive keys are paths too: the registry reads them the same
// way, ArchiveRegistry::KeyOf.)
//
// A path argument (text) in its native form; nothing when it is not a string.
std::optional<std::u16string> ReadPath(const ScriptValue* value);
// A source of the unpacking functions, "file|entry": the file part in its
// native form, the entry name as written (entry names are the archive's).
std::u16string PageFileSpec(std::u16string_view spec);
// An integer argument of the accepted kinds, converted with ToInt32.
std::optional<int32_t> ReadInt32(const ScriptValue* value, unsigned accepted);
// An unsigned argument of the accepted kinds, converted with ToUint32.
std::optional<uint32_t> ReadUInt32(const ScriptValue* value, unsigned accepted);
// A flag read whatever its kind (ToBoolean); false when absent.
bool ReadBool(const ScriptValue* value);
// The elements of an array argument; null when it is not an array.
const std::vector<ScriptValue>* ReadArray(const ScriptValue* value);
// A callback: a function value or the name of a global page function;
// nothing for any other value.
std::optional<PageCallTarget> ReadCallback(const ScriptValue* value);
