/*
 * Carries out the page's archive-editing calls. Each handler reads its arguments from the call and
 * gives up with false (-1 for FillFile) when a required one is missing or of the wrong kind. Edits
 * of an open archive run through RunArchiveEdit or EditOpenArchive under the key. TwoEntryEdit and
 * EntryListEdit share the argument reading of the functions that take two entry names or a list of
 * names. TransformImg and CreateVro write new files, and both first make sure the path is not an
 * open archive's file. ReplaceSubFile only builds a WorkerJob; RunReplaceSubFile runs it later
 * with a report channel.
 */
#include "host/api/EditFunctions.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/stream/KaMemStream.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/options/ExtractOptions.h"
#include "host/api/EditArgs.h"
#include "host/api/EditedArchive.h"
#include "host/api/ReplaceWorker.h"
#include "host/api/TextLists.h"
#include "host/core/ZANKaCore.h"
#include "host/script/CallReason.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptFunctionTable.h"

namespace {

// Function numbers handed to the table in RegisterEditFunctions, one per handler.
enum : int32_t {
  kFillFile = 1008,
  kSwapSubFile = 1200,
  kRelinkSubFile = 1201,
  kRenameSubFile = 1202,
  kReplaceSubFile = 1203,
  kEmptyImgTexture = 1204,
  kCreateVro = 1205,
  kCreateImg = 1206,
  kRemoveImg = 1207,
  kPasswordFile = 1209,
  kTransformImg = 1210,
};

ScriptValue Answer(bool done) { return ScriptValue::Bool(done); }

// The three functions that take the key and two entry names.
template <bool (Vro::*kEdit)(std::u16string_view, std::u16string_view)>
ScriptValue TwoEntryEdit(ScriptCall& call, std::u16string_view function) {
  const std::optional<std::u16string> key = ReadString(call.Arg(1));
  const std::optional<std::u16string> first = ReadString(call.Arg(2));
  const std::optional<std::u16string> second = ReadString(call.Arg(3));
  // All three arguments are read before any is checked, so a bad one refuses the call without
  // touching the archive.
  if (!key || !first || !second) return Answer(false);
  // kEdit is applied through the member pointer to the archive that RunArchiveEdit passes in, so
  // this one template serves swap, relink and rename.
  return Answer(RunArchiveEdit(call.core(), *key, function,
                               [&](Vro& archive) { return (archive.*kEdit)(*first, *second); }));
}

ScriptValue FillFile(ScriptCall& call) {
  const std::optional<std::u16string> key = ReadString(call.Arg(1));
  // The key is the only argument FillFile requires; its failures answer -1 rather than false,
  // because the answer is a byte count.
  if (!key) return ScriptValue::Int32(-1);
  // Both read whatever their kind; without a pattern the file grows by zero
  // bytes.
  const uint32_t targetSize = call.Arg(2)->ToUint32();
  const std::string pattern = WideToUtf8(TextOfAnyKind(call.Arg(3)));
  const std::optional<int32_t> appended = EditOpenArchive(call.core(), *key, [&](Vro& archive) {
    // A file that is already long enough answers 0 without calling FillFile. For example, a size
    // of 100 on a 120-byte file appends nothing. A size of -1 arrives as 4294967295 and passes
    // this check, so its refusal comes from FillFile.
    if (archive.GetSize() >= targetSize) return 0;
    const int32_t added = archive.FillFile(targetSize, pattern);
    // The refusal is explained under the page function's name, with the archive's last error.
    if (added < 0) ExplainFailure(u"zanka_FillFile", archive.LastError());
    return added;
  });
  // No value means the archive was not open or stayed busy, and the page sees -1, the same as a
  // refused fill.
  return ScriptValue::Int32(appended.value_or(-1));
}

ScriptValue SwapSubFile(ScriptCall& call) { return TwoEntryEdit<&Vro::SwapSubFile>(call, u"zanka_SwapSubFile"); }

ScriptValue RelinkSubFile(ScriptCall& call) {
  return TwoEntryEdit<&Vro::RelinkSubFile>(call, u"zanka_RelinkSubFile");
}

// The page names the entry first and its new name second; so does the
// archive's rename.
ScriptValue RenameSubFile(ScriptCall& call) {
  return TwoEntryEdit<&Vro::RenameSubFile>(call, u"zanka_RenameSubFile");
}

ScriptValue PasswordFile(ScriptCall& call) {
  const std::optional<std::u16string> key = ReadString(call.Arg(1));
  const std::optional<std::u16string> name = ReadString(call.Arg(2));
  if (!key || !name) return Answer(false);
  const uint32_t tag = call.Arg(3)->ToUint32();
  return Answer(RunArchiveEdit(call.core(), *key, u"zanka_PasswordFile",
                               [&](Vro& archive) { return archive.PasswordFile(*name, tag); }));
}

// The two functions that take the key and entry names, one a line.
template <typename Edit>
ScriptValue EntryListEdit(ScriptCall& call, std::u16string_view function, Edit edit) {
  const std::optional<std::u16string> key = ReadString(call.Arg(1));
  const std::optional<std::u16string> names = ReadString(call.Arg(2));
  if (!key || !names) return Answer(false);
  // Lines are trimmed, but an empty line stays in the list as an empty name (a trailing line break
  // gives one), and the archive refuses the whole call over it.
  const std::vector<std::u16string> list = SplitLines(*names, ListLines::kTrimmed);
  return Answer(RunArchiveEdit(call.core(), *key, function, [&](Vro& archive) { return edit(archive, list); }));
}

ScriptValue EmptyImgTexture(ScriptCall& call) {
  return EntryListEdit(call, u"zanka_EmptyImgTexture", [](Vro& archive, const std::vector<std::u16string>& names) {
    return archive.EmptyImgTexture(names, {});
  });
}

ScriptValue RemoveImg(ScriptCall& call) {
  return EntryListEdit(call, u"zanka_RemoveImg", [](Vro& archive, const std::vector<std::u16string>& names) {
    return archive.RemoveImg(names);
  });
}

ScriptValue CreateImg(ScriptCall& call) {
  const std::optional<std::u16string> key = ReadString(call.Arg(1));
  const std::optional<std::u16string> name = ReadString(call.Arg(2));
  const std::optional<int32_t> version = ReadInt32(call.Arg(3), kIntegerArg);
  // Only the version is required; frames default to 0 and position to -1 when missing or not a
  // number. With -1 the new entry goes at the end, and with 0 it goes first.
  if (!key || !name || !version) return Answer(false);
  const int32_t frames = ReadInt32(call.Arg(4), kIntegerArg).value_or(0);
  const int32_t position = ReadInt32(call.Arg(5), kIntegerArg).value_or(-1);
  return Answer(RunArchiveEdit(call.core(), *key, u"zanka_CreateImg", [&](Vro& archive) {
    return archive.CreateImg(*name, static_cast<uint32_t>(*version), static_cast<uint32_t>(frames), position);
  }));
}

ScriptValue TransformImg(ScriptCall& call) {
  constexpr std::u16string_view kFunction = u"zanka_TransformImg";
  const std::optional<std::u16string> key = ReadString(call.Arg(1));
  const std::optional<std::u16string> name = ReadString(call.Arg(2));
  const std::optional<int32_t> version = ReadInt32(call.Arg(3), kIntegerArg);
  const std::optional<std::u16string> output = ReadPath(call.Arg(4));
  if (!key || !name || !version || !output) return Answer(false);
  VRO_EXOPT options;
  // Options that are missing or not text parse as empty text, leaving the options as VRO_EXOPT
  // constructs them.
  ParseExtractOptions(ReadString(call.Arg(5)).value_or(u""), options);
  // The check comes before the transform, so no work is done for an output path that is refused.
  if (WouldReplaceOpenArchive(call.core(), *output, kFunction)) return Answer(false);

  // The container is made in memory; the file is written only once there is
  // something to put in it.
  KaMemStream container;
  // The transform writes into memory only; on failure the function returns before any file is
  // opened, so an existing output file stays as it was.
  if (!RunArchiveEdit(call.core(), *key, kFunction, [&](Vro& archive) {
        return archive.TransformImg(container, *name, static_cast<uint32_t>(*version), &options);
      }))
    return Answer(false);
  std::string error;
  // The writer's own error string is not used; the reason comes back through error, which
  // ReplaceFileSafely fills.
  const bool written = ReplaceFileSafely(
      *output,
      [&](KaBaseFileStream& out, std::string&) { return out.Write(container.Data(), container.GetSize()); }, {},
      &error);
  if (!written) ExplainFailure(kFunction, error);
  return Answer(written);
}

ScriptValue CreateVro(ScriptCall& call) {
  constexpr std::u16string_view kFunction = u"zanka_CreateVRO";
  const std::optional<std::u16string> names = ReadString(call.Arg(1));
  const std::optional<std::u16string> path = ReadPath(call.Arg(2));
  if (!names || !path) return Answer(false);
  if (WouldReplaceOpenArchive(call.core(), *path, kFunction)) return Answer(false);
  std::string error;
  // Names are kept as given, not trimmed as in EntryListEdit. Empty text still writes an archive,
  // and a name given twice is refused.
  const bool written = Vro::CreateVRO(*path, SplitLines(*names, ListLines::kAsGiven), &error);
  if (!written) ExplainFailure(kFunction, error);
  return Answer(written);
}

std::variant<ScriptValue, WorkerJob> ReplaceSubFile(ScriptCall& call) {
  std::optional<std::u16string> key = ReadString(call.Arg(1));
  std::optional<std::u16string> names = ReadString(call.Arg(2));
  std::optional<std::u16string> paths = ReadString(call.Arg(3));
  // The checks run on the calling thread, so arguments of the wrong kind answer false at once and
  // no worker starts.
  if (!key || !names || !paths) return Answer(false);
  // The strings are moved into the job so it owns them after this call returns; the core is
  // captured by reference, so the job needs the core to outlive it.
  return WorkerJob([&core = call.core(), key = std::move(*key), names = std::move(*names),
                    paths = std::move(*paths)](ReportChannel& channel) {
    return RunReplaceSubFile(core, channel, key, names, paths);
  });
}

}  // namespace

void RegisterEditFunctions(ScriptFunctionTable& table) {
  table.SetImmediate(kFillFile, FillFile);
  table.SetImmediate(kSwapSubFile, SwapSubFile);
  table.SetImmediate(kRelinkSubFile, RelinkSubFile);
  table.SetImmediate(kRenameSubFile, RenameSubFile);
  // This is the only handler registered as a worker; its handler answers either a value or a job.
  table.SetWorker(kReplaceSubFile, ReplaceSubFile);
  table.SetImmediate(kEmptyImgTexture, EmptyImgTexture);
  table.SetImmediate(kCreateVro, CreateVro);
  table.SetImmediate(kCreateImg, CreateImg);
  table.SetImmediate(kRemoveImg, RemoveImg);
  table.SetImmediate(kPasswordFile, PasswordFile);
  table.SetImmediate(kTransformImg, TransformImg);
}
