/*
 * Carries the page's palette calls: two of them move palettes between the page and palette files,
 * turning each colour between the page's order and the file's with SwizzleColor; four of them edit
 * the palettes of a sprite entry in an open archive through RunArchiveEdit. Each function reads
 * all its arguments first and answers false (undefined for OpenPaletteFile) when a required one is
 * of the wrong kind, before any file or archive is touched. RegisterPaletteFunctions binds each
 * function to its number as an immediate call.
 */
#include "host/api/PaletteFunctions.h"

#include <optional>
#include <string>
#include <vector>

#include "formats/pixel/PixelFormat.h"
#include "formats/archive/Vro.h"
#include "host/api/EditArgs.h"
#include "host/api/EditedArchive.h"
#include "host/api/PaletteFile.h"
#include "host/script/CallReason.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptFunctionTable.h"

namespace {

// The numbers under which the function table holds these calls.
enum : int32_t {
  kOpenPaletteFile = 301,
  kSavePaletteFile = 302,
  kModifyPalette = 1400,
  kSwapPalette = 1401,
  kCreatePalette = 1402,
  kRemovePalette = 1403,
};

// Unsigned arguments are accepted as unsigned numbers or as text holding one.
constexpr unsigned kUnsignedArg = kArgUInt | kArgText;

ScriptValue Answer(bool done) { return ScriptValue::Bool(done); }

// The elements of a colour array, each read as an unsigned number whatever
// its kind.
std::vector<uint32_t> ColourList(const std::vector<ScriptValue>& values) {
  std::vector<uint32_t> colours;
  colours.reserve(values.size());
  for (const ScriptValue& value : values) colours.push_back(value.ToUint32());
  return colours;
}

// A path that is not text answers undefined with no reason given; a file that does not read
// answers undefined after ExplainFailure has passed on ReadPaletteFile's reason.
ScriptValue OpenPaletteFile(ScriptCall& call) {
  const std::optional<std::u16string> path = ReadPath(call.Arg(1));
  if (!path) return ScriptValue::Undefined();
  std::string error;
  const std::optional<PaletteList> palettes = ReadPaletteFile(*path, error);
  if (!palettes) {
    ExplainFailure(u"OpenPaletteFile", error);
    return ScriptValue::Undefined();
  }
  std::vector<ScriptValue> answer;
  answer.reserve(palettes->size());
  for (const std::vector<uint32_t>& palette : *palettes) {
    std::vector<ScriptValue> colours;
    colours.reserve(palette.size());
    // The file holds 0xAARRGGBB and the page wants 0xAABBGGRR, so red and blue change places: the
    // stored word 0x11443322 reaches the page as 0x11223344.
    for (const uint32_t colour : palette) colours.push_back(ScriptValue::UInt32(SwizzleColor(colour, kColorARGB, kColorABGR)));
    answer.push_back(ScriptValue::Array(std::move(colours)));
  }
  return ScriptValue::Array(std::move(answer));
}

// The whole list is converted before anything is written, so an element that is no array answers
// false with the file untouched; the 256 limits are left to WritePaletteFile, which also refuses
// before writing.
ScriptValue SavePaletteFile(ScriptCall& call) {
  constexpr std::u16string_view kFunction = u"SavePaletteFile";
  const std::optional<std::u16string> path = ReadPath(call.Arg(1));
  const std::vector<ScriptValue>* list = ReadArray(call.Arg(2));
  if (!path || !list) return Answer(false);
  PaletteList palettes;
  palettes.reserve(list->size());
  for (const ScriptValue& element : *list) {
    const std::vector<ScriptValue>* colours = ReadArray(&element);
    if (!colours) return Answer(false);
    std::vector<uint32_t>& palette = palettes.emplace_back();
    palette.reserve(colours->size());
    // The reverse of OpenPaletteFile's swizzle: page 0x11223344 becomes 0x11443322, which
    // WritePaletteFile stores as the bytes 22 33 44 11.
    for (const ScriptValue& colour : *colours) palette.push_back(SwizzleColor(colour.ToUint32(), kColorABGR, kColorARGB));
  }
  // Checked after the arguments, so a path naming an open archive's file is refused before
  // WritePaletteFile can replace it.
  if (WouldReplaceOpenArchive(call.core(), *path, kFunction)) return Answer(false);
  std::string error;
  const bool written = WritePaletteFile(*path, palettes, error);
  if (!written) ExplainFailure(kFunction, error);
  return Answer(written);
}

// The index is optional: when it is absent or of another kind it reads as 0, and the signed value
// is cast to unsigned for the archive.
ScriptValue ModifyPalette(ScriptCall& call) {
  const std::optional<EntryArgs> entry = ReadEntryArgs(call);
  const std::vector<ScriptValue>* colours = ReadArray(call.Arg(4));
  if (!entry || !colours) return Answer(false);
  const auto index = static_cast<uint32_t>(ReadInt32(call.Arg(3), kSignedArg).value_or(0));
  // The archive open under the key (or another spelling of its path) is edited inside
  // RunArchiveEdit, and its result becomes the page's true or false.
  return Answer(RunArchiveEdit(call.core(), entry->key, u"zanka_ModifyPalette", [&](Vro& archive) {
    return archive.ModifyPalette(entry->name, index, ColourList(*colours));
  }));
}

// Both indexes are required and must read as unsigned, so -1 answers false before the archive is
// looked up.
ScriptValue SwapPalette(ScriptCall& call) {
  const std::optional<EntryArgs> entry = ReadEntryArgs(call);
  const std::optional<uint32_t> a = ReadUInt32(call.Arg(3), kUnsignedArg);
  const std::optional<uint32_t> b = ReadUInt32(call.Arg(4), kUnsignedArg);
  if (!entry || !a || !b) return Answer(false);
  return Answer(RunArchiveEdit(call.core(), entry->key, u"zanka_SwapPalette",
                               [&](Vro& archive) { return archive.SwapPalette(entry->name, *a, *b); }));
}

// Count defaults to 1 and position to -1; colours that are absent or no array give empty palettes.
ScriptValue CreatePalette(ScriptCall& call) {
  const std::optional<EntryArgs> entry = ReadEntryArgs(call);
  if (!entry) return Answer(false);
  const uint32_t count = ReadUInt32(call.Arg(3), kUnsignedArg).value_or(1);
  const int32_t position = ReadInt32(call.Arg(4), kSignedArg).value_or(-1);
  const std::vector<ScriptValue>* colours = ReadArray(call.Arg(5));
  return Answer(RunArchiveEdit(call.core(), entry->key, u"zanka_CreatePalette", [&](Vro& archive) {
    return archive.CreatePalette(entry->name, count, position, colours ? ColourList(*colours) : std::vector<uint32_t>());
  }));
}

// A refused index list answers false before the archive is touched; the function's name is passed
// to ReadIndexList for its reason.
ScriptValue RemovePalette(ScriptCall& call) {
  constexpr std::u16string_view kFunction = u"zanka_RemovePalette";
  const std::optional<EntryArgs> entry = ReadEntryArgs(call);
  if (!entry) return Answer(false);
  const std::optional<std::vector<uint32_t>> indexes = ReadIndexList(call, 3, kFunction);
  if (!indexes) return Answer(false);
  return Answer(RunArchiveEdit(call.core(), entry->key, kFunction,
                               [&](Vro& archive) { return archive.RemovePalette(entry->name, *indexes); }));
}

}  // namespace

void RegisterPaletteFunctions(ScriptFunctionTable& table) {
  table.SetImmediate(kOpenPaletteFile, OpenPaletteFile);
  table.SetImmediate(kSavePaletteFile, SavePaletteFile);
  table.SetImmediate(kModifyPalette, ModifyPalette);
  table.SetImmediate(kSwapPalette, SwapPalette);
  table.SetImmediate(kCreatePalette, CreatePalette);
  table.SetImmediate(kRemovePalette, RemovePalette);
}
