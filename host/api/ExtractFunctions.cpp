/*
 * Registers the page's extract functions. Three of them read their arguments at call time into a
 * WorkerJob that runs the extraction on a worker, and PlaySound runs at once. When a required text
 * fails to read, the call answers false before any job is made; optional arguments fall back to
 * defaults. The jobs keep their own copies of the arguments and only a reference to the core.
 */
#include "host/api/ExtractFunctions.h"

#include <optional>
#include <string>
#include <variant>

#include "common/system/FileOps.h"
#include "common/system/TempFilePath.h"
#include "formats/archive/Vro.h"
#include "formats/options/ExtractOptions.h"
#include "host/api/ExtractWorkers.h"
#include "host/api/SoundOptions.h"
#include "host/core/ZANKaCore.h"
#include "host/script/ScriptArgs.h"
#include "host/script/ScriptFunctionTable.h"

namespace {

// The ids under which RegisterExtractFunctions files each function in the table.
enum : int32_t {
  kExtractPicture = 1100,
  kExtractGif = 1101,
  kExtractSubFiles = 1102,
  kPlaySound = 1103,
};

constexpr char16_t kPictureOptions[] = u"VRONAMEDIR&IMGDIR";
constexpr char16_t kSubFileOptions[] = u"VRONAMEDIR";
constexpr int32_t kGifDelayMs = 100;
constexpr uint32_t kGifBackground = 0xFFFFFFFF;
// The argument kinds accepted for the GIF's delay and background; any other kind takes the
// default.
constexpr unsigned kNumberArg = kArgInt | kArgUInt | kArgText;

std::u16string TextOr(ScriptCall& call, size_t position, std::u16string_view fallback) {
  return ReadString(call.Arg(position)).value_or(std::u16string(fallback));
}

// The arguments the picture functions share: key, name, frames, folder and,
// at optionsAt, the option text. Nothing when a required one is not text.
std::optional<PictureRequest> ReadPictureRequest(ScriptCall& call, size_t optionsAt) {
  std::optional<std::u16string> key = ReadString(call.Arg(1));
  std::optional<std::u16string> name = ReadString(call.Arg(2));
  std::optional<std::u16string> folder = ReadPath(call.Arg(4));
  if (!key || !name || !folder) return std::nullopt;
  // frames (argument 3) defaults to empty text. The options sit at optionsAt because
  // ExtractPicture and ExtractGif place them at different positions, 6 and 5.
  return PictureRequest{std::move(*key), std::move(*name), TextOr(call, 3, u""), std::move(*folder),
                        TextOr(call, optionsAt, kPictureOptions)};
}

std::variant<ScriptValue, WorkerJob> ExtractPicture(ScriptCall& call) {
  std::optional<PictureRequest> request = ReadPictureRequest(call, 6);
  if (!request) return ScriptValue::Bool(false);
  // The format word at 5 is read here, because the job receives only a ReportChannel.
  return WorkerJob([&core = call.core(), request = std::move(*request), format = TextOr(call, 5, u"")](
                       ReportChannel& channel) { return RunExtractPicture(core, channel, request, format); });
}

std::variant<ScriptValue, WorkerJob> ExtractGif(ScriptCall& call) {
  std::optional<PictureRequest> request = ReadPictureRequest(call, 5);
  if (!request) return ScriptValue::Bool(false);
  // Text holding a number is read as well: "250" gives 250 ms, while a missing argument gives 100.
  const int32_t delay = ReadInt32(call.Arg(6), kNumberArg).value_or(kGifDelayMs);
  const uint32_t background = ReadUInt32(call.Arg(7), kNumberArg).value_or(kGifBackground);
  return WorkerJob([&core = call.core(), request = std::move(*request), delay, background](ReportChannel& channel) {
    return RunExtractGif(core, channel, request, delay, background);
  });
}

std::variant<ScriptValue, WorkerJob> ExtractSubFiles(ScriptCall& call) {
  std::optional<std::u16string> key = ReadString(call.Arg(1));
  std::optional<std::u16string> output = ReadPath(call.Arg(3));
  if (!key || !output) return ScriptValue::Bool(false);
  return WorkerJob([&core = call.core(), key = std::move(*key), names = TextOr(call, 2, u""),
                    output = std::move(*output), options = TextOr(call, 4, kSubFileOptions)](ReportChannel& channel) {
    return RunExtractSubFiles(core, channel, key, names, output, options);
  });
}

ScriptValue PlaySound(ScriptCall& call) {
  const std::optional<std::u16string> key = ReadString(call.Arg(1));
  if (!key) return ScriptValue::Bool(false);
  const std::u16string name = TextOr(call, 2, u"");
  const SoundOptions sound = ReadSoundOptions(TextOr(call, 3, u""));

  // Looked up by the key exactly as given, without the search for other spellings that TakeArchive
  // does.
  LockedArchive archive = call.core().archives().GetArchive(*key);
  if (!archive) return ScriptValue::Bool(false);
  const std::u16string file = GetTempFilePath();
  if (file.empty()) return ScriptValue::Bool(false);
  VRO_EXOPT options;
  options.flags = EXOPT_DIRECTFILEPATH;
  archive->ExtractSubFiles({name}, file, &options, {});
  // The lock is let go once the entry is written, before playback starts.
  archive.Release();

  const bool playing = call.core().PlaySound(file.c_str(), sound.deleteAfter, sound.loop);
  // The file is deleted here only when it failed to play and AUTOREMOVE was not given.
  if (!playing && !sound.deleteAfter) DeleteFileForced(file, IfUndeletable::kFail);
  return ScriptValue::Bool(playing);
}

}  // namespace

void RegisterExtractFunctions(ScriptFunctionTable& table) {
  table.SetWorker(kExtractPicture, ExtractPicture);
  table.SetWorker(kExtractGif, ExtractGif);
  table.SetWorker(kExtractSubFiles, ExtractSubFiles);
  table.SetImmediate(kPlaySound, PlaySound);
}
