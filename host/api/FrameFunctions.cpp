/*
 * Binds the page's frame-editing functions to their ids in the script function table. The
 * immediate ones read their arguments, answer false at once when a required one is missing or of
 * the wrong kind, and otherwise run one Vro edit through RunArchiveEdit on the archive open under
 * the key, answering its result. The two worker ones only read their arguments into a FrameRequest
 * and return a WorkerJob, which the table runs later with a report channel through the
 * FrameWorkers runners.
 */
#include "host/api/FrameFunctions.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/debug/DebugOutput.h"
#include "formats/archive/Vro.h"
#include "host/api/EditArgs.h"
#include "host/api/EditedArchive.h"
#include "host/api/FrameWorkers.h"
#include "host/api/TextLists.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptFunctionTable.h"

namespace {

// The ids under which RegisterFrameFunctions puts each function in the table.
enum : int32_t {
  kRelinkTexture = 1300,
  kRelinkTextureBatch = 1301,
  kEmptyTexture = 1302,
  kModifyCoords = 1303,
  kModifyTextures = 1304,
  kCreateTextureNode = 1305,
  kRemoveTextureNode = 1306,
};

ScriptValue Answer(bool done) { return ScriptValue::Bool(done); }

ScriptValue RelinkTexture(ScriptCall& call) {
  const std::optional<EntryArgs> entry = ReadEntryArgs(call);
  const std::optional<int32_t> frame = ReadInt32(call.Arg(3), kIntegerArg);
  const std::optional<int32_t> target = ReadInt32(call.Arg(4), kIntegerArg);
  // Every argument is read before any is checked, and one missing or of the wrong kind answers
  // false without touching the archive.
  if (!entry || !frame || !target) return Answer(false);
  return Answer(RunArchiveEdit(call.core(), entry->key, u"zanka_RelinkTexture",
                               [&](Vro& archive) { return archive.RelinkTexture(entry->name, *frame, *target); }));
}

// The two functions that take the key, the name and a list of frames.
template <bool (Vro::*kEdit)(std::u16string_view, const std::vector<uint32_t>&)>
ScriptValue FrameListEdit(ScriptCall& call, std::u16string_view function) {
  const std::optional<EntryArgs> entry = ReadEntryArgs(call);
  if (!entry) return Answer(false);
  const std::optional<std::vector<uint32_t>> frames = ReadIndexList(call, 3, function);
  if (!frames) return Answer(false);
  return Answer(RunArchiveEdit(call.core(), entry->key, function,
                               [&](Vro& archive) { return (archive.*kEdit)(entry->name, *frames); }));
}

ScriptValue EmptyTexture(ScriptCall& call) { return FrameListEdit<&Vro::EmptyTexture>(call, u"zanka_EmptyTexture"); }

ScriptValue RemoveTextureNode(ScriptCall& call) {
  return FrameListEdit<&Vro::RemoveTextureNode>(call, u"zanka_RemoveTextureNode");
}

ScriptValue ModifyCoords(ScriptCall& call) {
  constexpr std::u16string_view kFunction = u"zanka_ModifyCoords";
  const std::optional<EntryArgs> entry = ReadEntryArgs(call);
  const std::optional<int32_t> x = ReadInt32(call.Arg(4), kSignedArg);
  const std::optional<int32_t> y = ReadInt32(call.Arg(5), kSignedArg);
  const std::optional<int32_t> width = ReadInt32(call.Arg(6), kIntegerArg);
  const std::optional<int32_t> height = ReadInt32(call.Arg(7), kIntegerArg);
  const std::optional<std::u16string> options = ReadString(call.Arg(8));
  if (!entry || !x || !y || !width || !height || !options) return Answer(false);
  // Frames that are not text mean every frame, as an empty list does.
  std::optional<std::vector<uint32_t>> frames =
      call.Arg(3)->IsString() ? ReadIndexList(call, 3, kFunction) : std::vector<uint32_t>();
  if (!frames) return Answer(false);
  // OptionLetters turns letters into bits; the test's "xYr" gives 0x1 | 0x2 | 0x10 = 0x13, so x
  // and y are added to the key point: (1, 2) moved by (5, -1) becomes (6, 1).
  const auto flags = static_cast<uint8_t>(
      OptionLetters(*options, {{u'X', 0x1}, {u'Y', 0x2}, {u'W', 0x4}, {u'H', 0x8}, {u'R', 0x10}}));
  return Answer(RunArchiveEdit(call.core(), entry->key, kFunction, [&](Vro& archive) {
    // An empty list is filled inside the edit from the frame count the archive has when the edit
    // runs, so frames 0 to n - 1 are all edited.
    if (frames->empty()) {
      for (uint32_t i = 0, n = archive.GetImgNodeCount(entry->name); i < n; ++i) frames->push_back(i);
    }
    return archive.ModifyCoords(entry->name, *frames, *x, *y, *width, *height, flags);
  }));
}

ScriptValue CreateTextureNode(ScriptCall& call) {
  const std::optional<EntryArgs> entry = ReadEntryArgs(call);
  if (!entry) return Answer(false);
  // A missing count becomes 0 and a missing position -1, which appends.
  const int32_t count = ReadInt32(call.Arg(3), kIntegerArg).value_or(0);
  const int32_t position = ReadInt32(call.Arg(4), kSignedArg).value_or(-1);
  return Answer(RunArchiveEdit(call.core(), entry->key, u"zanka_CreateTextureNode",
                               [&](Vro& archive) { return archive.CreateTextureNode(entry->name, count, position); }));
}

std::variant<ScriptValue, WorkerJob> RelinkTextureBatch(ScriptCall& call) {
  std::optional<EntryArgs> entry = ReadEntryArgs(call);
  const std::optional<int32_t> target = ReadInt32(call.Arg(4), kIntegerArg);
  if (!entry || !target) return Answer(false);
  // Frames that are missing or not text become the empty list, which the worker takes as every
  // frame.
  FrameRequest request{std::move(entry->key), std::move(entry->name), ReadString(call.Arg(3)).value_or(u"")};
  // The job runs after this call has returned, so it owns the request and the target by value and
  // keeps only the core by reference.
  return WorkerJob([&core = call.core(), request = std::move(request), target = *target](ReportChannel& channel) {
    return RunRelinkTextureBatch(core, channel, request, target);
  });
}

std::variant<ScriptValue, WorkerJob> ModifyTextures(ScriptCall& call) {
  std::optional<EntryArgs> entry = ReadEntryArgs(call);
  std::optional<std::u16string> picturePath = ReadPath(call.Arg(4));
  if (!entry || !picturePath) return Answer(false);
  FrameRequest request{std::move(entry->key), std::move(entry->name), ReadString(call.Arg(3)).value_or(u"")};
  const int32_t format = ReadInt32(call.Arg(5), kIntegerArg).value_or(0);
  // The options are the text of whatever value is given, not only of a string; a missing format
  // becomes 0.
  std::u16string options = TextOfAnyKind(call.Arg(6));
  return WorkerJob([&core = call.core(), request = std::move(request), picturePath = std::move(*picturePath), format,
                    options = std::move(options)](ReportChannel& channel) {
    return RunModifyTextures(core, channel, request, picturePath, format, options);
  });
}

}  // namespace

// Immediate functions answer within the call; worker functions return a job that the table runs on
// a worker.
void RegisterFrameFunctions(ScriptFunctionTable& table) {
  table.SetImmediate(kRelinkTexture, RelinkTexture);
  table.SetWorker(kRelinkTextureBatch, RelinkTextureBatch);
  table.SetImmediate(kEmptyTexture, EmptyTexture);
  table.SetImmediate(kModifyCoords, ModifyCoords);
  table.SetWorker(kModifyTextures, ModifyTextures);
  table.SetImmediate(kCreateTextureNode, CreateTextureNode);
  table.SetImmediate(kRemoveTextureNode, RemoveTextureNode);
}
