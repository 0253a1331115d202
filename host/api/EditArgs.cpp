/*
 * Reads the arguments that the editing functions share. These are text of any kind, the
 * key-and-name pair, and an index list parsed from a text argument. Each reader answers nothing,
 * or empty text, when the argument does not fit.
 */
#include "host/api/EditArgs.h"

#include "common/debug/DebugOutput.h"
#include "host/api/TextLists.h"

std::u16string TextOfAnyKind(const ScriptValue* value) {
  if (value == nullptr || value->IsUndefined() || value->IsNull()) return {};
  // A value that ReadAnyText cannot read also gives empty text, so callers never have to tell the
  // two cases apart.
  return ReadAnyText(value).value_or(u"");
}

std::optional<EntryArgs> ReadEntryArgs(const ScriptCall& call) {
  std::optional<std::u16string> key = ReadString(call.Arg(1));
  std::optional<std::u16string> name = ReadString(call.Arg(2));
  if (!key || !name) return std::nullopt;
  return EntryArgs{std::move(*key), std::move(*name)};
}

std::optional<std::vector<uint32_t>> ReadIndexList(const ScriptCall& call, size_t position,
                                                   std::u16string_view function) {
  const std::optional<std::u16string> text = ReadString(call.Arg(position));
  if (!text) return std::nullopt;
  std::optional<std::vector<uint32_t>> indexes = ParseIndexList(*text);
  // Only text that fails to parse is logged; an argument that is not text returns nothing without
  // a message.
  if (!indexes) DebugPrintW("[INFO]{}: \"{}\" is no list of indexes\n", function, *text);
  return indexes;
}
