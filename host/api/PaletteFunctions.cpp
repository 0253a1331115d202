#include "host/api/PaletteFunctions.h"

#include <optional>
#include <string>
#include <vector>

#include "common/debug/DebugOutput.h"
#include "formats/pixel/PixelFormat.h"
#include "host/api/EditedArchive.h"
#include "host/api/PaletteFile.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptFunctionTable.h"

namespace {

enum : int32_t {
  kOpenPaletteFile = 301,
  kSavePaletteFile = 302,
};

ScriptValue OpenPaletteFile(ScriptCall& call) {
  const std::optional<std::u16string> path = ReadString(call.Arg(1));
  if (!path) return ScriptValue::Undefined();
  const std::optional<PaletteList> palettes = ReadPaletteFile(*path);
  if (!palettes) return ScriptValue::Undefined();
  std::vector<ScriptValue> answer;
  answer.reserve(palettes->size());
  for (const std::vector<uint32_t>& palette : *palettes) {
    std::vector<ScriptValue> colours;
    colours.reserve(palette.size());
    for (const uint32_t colour : palette) colours.push_back(ScriptValue::UInt32(SwizzleColor(colour, kColorARGB, kColorABGR)));
    answer.push_back(ScriptValue::Array(std::move(colours)));
  }
  return ScriptValue::Array(std::move(answer));
}

ScriptValue SavePaletteFile(ScriptCall& call) {
  constexpr std::u16string_view kFunction = u"SavePaletteFile";
  const std::optional<std::u16string> path = ReadString(call.Arg(1));
  const std::vector<ScriptValue>* list = ReadArray(call.Arg(2));
  if (!path || !list) return ScriptValue::Bool(false);
  PaletteList palettes;
  palettes.reserve(list->size());
  for (const ScriptValue& element : *list) {
    const std::vector<ScriptValue>* colours = ReadArray(&element);
    if (!colours) return ScriptValue::Bool(false);
    std::vector<uint32_t>& palette = palettes.emplace_back();
    palette.reserve(colours->size());
    for (const ScriptValue& colour : *colours) palette.push_back(SwizzleColor(colour.ToUint32(), kColorABGR, kColorARGB));
  }
  if (WouldReplaceOpenArchive(call.core(), *path, kFunction)) return ScriptValue::Bool(false);
  std::string error;
  const bool written = WritePaletteFile(*path, palettes, error);
  if (!written) DebugPrintW("[INFO]{}: {}\n", kFunction, error);
  return ScriptValue::Bool(written);
}

}  // namespace

void RegisterPaletteFunctions(ScriptFunctionTable& table) {
  table.SetImmediate(kOpenPaletteFile, OpenPaletteFile);
  table.SetImmediate(kSavePaletteFile, SavePaletteFile);
}
