/*
 * Holds the fixed table of 80 native functions, a name index sorted without regard to case, and
 * one implementation slot per row. Callers fill slots by id with SetImmediate or SetWorker, find a
 * row by name with Find, then fetch its implementation with Immediate or Worker. A slot's index is
 * its row's position in kScriptFunctions, so every row handed in must point into that array. Slots
 * never filled hold empty functions, and ScriptFailureValue turns a row's failure kind into the
 * value answered instead.
 */
#include "host/script/ScriptFunctionTable.h"

#include <algorithm>

#include "common/text/NoCaseCompare.h"

namespace {

// Short aliases so each row of the table below fits on one line; they are visible only in this
// file.
constexpr auto I = ScriptFunctionKind::Immediate;
constexpr auto W = ScriptFunctionKind::Worker;
constexpr auto Undef = ScriptFailure::Undefined;
constexpr auto False = ScriptFailure::False;
constexpr auto Zero = ScriptFailure::Zero;
constexpr auto Minus1 = ScriptFailure::MinusOne;
constexpr auto Empty = ScriptFailure::EmptyText;

}  // namespace

// id, name, least arguments, kind, callback position, failure value.
const std::array<ScriptFunctionRow, 80> kScriptFunctions{{
    {100, u"version", 0, I, 0, Undef},
    {101, u"quit", 0, I, 0, False},
    {102, u"clientReady", 0, I, 0, Undef},
    {103, u"LCID", 0, I, 0, Undef},
    {104, u"lastReason", 0, I, 0, Empty},
    {110, u"getOption", 1, I, 0, Undef},
    {111, u"setOption", 2, I, 0, False},
    {112, u"saveOption", 0, I, 0, False},
    {113, u"serverOption", 1, I, 0, Undef},
    {120, u"titleAction", 1, I, 0, Undef},
    {130, u"fileDialog", 6, I, 0, Undef},
    {131, u"folderDialog", 3, I, 0, Undef},
    {132, u"flashWindow", 0, I, 0, False},
    {133, u"messageBox", 1, I, 0, Undef},
    {134, u"systemEnv", 1, I, 0, Undef},
    {135, u"fileAssociation", 3, I, 0, False},
    {136, u"generateToken", 2, I, 0, Undef},
    {137, u"getAsyncKeyState", 1, I, 0, Undef},
    {180, u"clearSchemeCaches", 0, I, 0, Undef},
    {200, u"pathFunction", 2, I, 0, Undef},
    {201, u"createFolder", 1, I, 0, False},
    {202, u"removeFolder", 1, I, 0, False},
    {203, u"removeFile", 2, I, 0, False},
    {204, u"moveFile", 2, I, 0, False},
    {205, u"copyFile", 2, I, 0, False},
    {206, u"findFile", 1, I, 0, Undef},
    {207, u"getFileSize", 0, I, 0, Minus1},
    {208, u"getTempFile", 0, I, 0, Empty},
    {209, u"getAppPath", 0, I, 0, Undef},
    {210, u"pathExisted", 1, I, 0, Zero},
    {211, u"hashString", 2, I, 0, Undef},
    {212, u"hashFile", 2, I, 0, Undef},
    {213, u"testFolderWritable", 1, I, 0, False},
    {214, u"testFileWritable", 1, I, 0, False},
    {215, u"getDiskInfo", 2, I, 0, Undef},
    {300, u"addDownloadTask", 2, W, 4, False},
    {301, u"OpenPaletteFile", 1, I, 0, Undef},
    {302, u"SavePaletteFile", 2, I, 0, False},
    {400, u"playSound", 1, I, 0, False},
    {401, u"stopSound", 0, I, 0, False},
    {402, u"soundPlaying", 0, I, 0, False},
    {1000, u"zanka_ParseFile", 1, I, 0, Zero},
    {1001, u"zanka_CloseFile", 1, I, 0, False},
    {1002, u"zanka_FormatSubFilesList", 2, I, 0, Undef},
    {1003, u"zanka_FormatImgNodesList", 3, I, 0, Minus1},
    {1004, u"zanka_SubFileExisted", 2, I, 0, False},
    {1005, u"zanka_TryUnpackFromFile", 2, W, 3, False},
    {1006, u"zanka_UnpackListFile", 1, I, 0, Undef},
    {1007, u"zanka_EnumListFile", 3, W, 3, False},
    {1008, u"zanka_FillFile", 2, I, 0, Minus1},
    {1010, u"zanka_GetSubFileCount", 1, I, 0, Undef},
    {1011, u"zanka_GetSubFileInfo", 3, I, 0, Undef},
    {1012, u"zanka_GetImgNodeCount", 2, I, 0, Undef},
    {1013, u"zanka_GetImgNodeInfo", 4, I, 0, Undef},
    {1100, u"zanka_ExtractPicture", 4, W, 7, False},
    {1101, u"zanka_ExtractGIF", 4, W, 8, False},
    {1102, u"zanka_ExtractSubFiles", 3, W, 5, False},
    {1103, u"zanka_PlaySound", 3, I, 0, False},
    {1200, u"zanka_SwapSubFile", 3, I, 0, False},
    {1201, u"zanka_RelinkSubFile", 3, I, 0, False},
    {1202, u"zanka_RenameSubFile", 3, I, 0, False},
    {1203, u"zanka_ReplaceSubFile", 3, W, 4, False},
    {1204, u"zanka_EmptyImgTexture", 2, I, 0, False},
    {1205, u"zanka_CreateVRO", 2, I, 0, False},
    {1206, u"zanka_CreateImg", 3, I, 0, False},
    {1207, u"zanka_RemoveImg", 2, I, 0, False},
    {1208, u"zanka_MergeImg", 3, W, 6, False},
    {1209, u"zanka_PasswordFile", 3, I, 0, False},
    {1210, u"zanka_TransformImg", 4, I, 0, False},
    {1300, u"zanka_RelinkTexture", 4, I, 0, False},
    {1301, u"zanka_RelinkTextureBatch", 4, W, 5, False},
    {1302, u"zanka_EmptyTexture", 3, I, 0, False},
    {1303, u"zanka_ModifyCoords", 8, I, 0, False},
    {1304, u"zanka_ModifyTextures", 4, W, 7, False},
    {1305, u"zanka_CreateTextureNode", 2, I, 0, False},
    {1306, u"zanka_RemoveTextureNode", 3, I, 0, False},
    {1400, u"zanka_ModifyPalette", 4, I, 0, False},
    {1401, u"zanka_SwapPalette", 4, I, 0, False},
    {1402, u"zanka_CreatePalette", 2, I, 0, False},
    {1403, u"zanka_RemovePalette", 3, I, 0, False},
}};

// Each failure kind maps to one fixed value, e.g. MinusOne gives Int32(-1); Undefined and any
// value outside the enum reach the final return.
ScriptValue ScriptFailureValue(ScriptFailure failure) {
  switch (failure) {
    case ScriptFailure::False:
      return ScriptValue::Bool(false);
    case ScriptFailure::Zero:
      return ScriptValue::Int32(0);
    case ScriptFailure::MinusOne:
      return ScriptValue::Int32(-1);
    case ScriptFailure::EmptyText:
      return ScriptValue::String({});
    // Undefined shares the fall-through return rather than its own case body.
    case ScriptFailure::Undefined:
      break;
  }
  return ScriptValue::Undefined();
}

// byName_ starts as the positions 0..79 and is then sorted by folded name; uint8_t is wide enough
// because the table has 80 rows.
ScriptFunctionTable::ScriptFunctionTable() {
  for (size_t i = 0; i < byName_.size(); ++i) byName_[i] = static_cast<uint8_t>(i);
  std::sort(byName_.begin(), byName_.end(), [](uint8_t a, uint8_t b) {
    return NoCaseLessW{}(kScriptFunctions[a].name, kScriptFunctions[b].name);
  });
}

// Binary search over positions, comparing a row's name with the key through the same folded order
// used by the sort; e.g. "VERSION" reaches the row of "version".
const ScriptFunctionRow* ScriptFunctionTable::Find(std::u16string_view name) const {
  const NoCaseLessW less;
  const auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                                   [&](uint8_t row, std::u16string_view key) { return less(kScriptFunctions[row].name, key); });
  // lower_bound gives the first name not below the key; it matches only if the key is not below it
  // either, i.e. the two are equal when folded.
  if (it == byName_.end() || less(name, kScriptFunctions[*it].name)) return nullptr;
  return &kScriptFunctions[*it];
}

// A linear scan of the 80 rows; it gives the first row whose id matches.
const ScriptFunctionRow* ScriptFunctionTable::FindId(int32_t id) const {
  const auto it = std::find_if(kScriptFunctions.begin(), kScriptFunctions.end(),
                               [id](const ScriptFunctionRow& row) { return row.id == id; });
  return it == kScriptFunctions.end() ? nullptr : &*it;
}

// A second call for the same id replaces the earlier function; an id of a Worker row is refused,
// so its immediate slot stays empty.
bool ScriptFunctionTable::SetImmediate(int32_t id, ImmediateFunction function) {
  const ScriptFunctionRow* row = FindId(id);
  if (row == nullptr || row->kind != ScriptFunctionKind::Immediate) return false;
  // row comes from FindId, so it points into kScriptFunctions and IndexOf is its position there.
  slots_[IndexOf(*row)].immediate = std::move(function);
  return true;
}

bool ScriptFunctionTable::SetWorker(int32_t id, WorkerFunction function) {
  const ScriptFunctionRow* row = FindId(id);
  if (row == nullptr || row->kind != ScriptFunctionKind::Worker) return false;
  slots_[IndexOf(*row)].worker = std::move(function);
  return true;
}

// row must be an element of kScriptFunctions (as Find returns); a copy held elsewhere would give a
// wrong index. For a Worker row this is always null, because SetImmediate never fills its slot.
const ImmediateFunction* ScriptFunctionTable::Immediate(const ScriptFunctionRow& row) const {
  const ImmediateFunction& function = slots_[IndexOf(row)].immediate;
  return function ? &function : nullptr;
}

// Same rule as Immediate: for an Immediate row this is always null.
const WorkerFunction* ScriptFunctionTable::Worker(const ScriptFunctionRow& row) const {
  const WorkerFunction& function = slots_[IndexOf(row)].worker;
  return function ? &function : nullptr;
}
