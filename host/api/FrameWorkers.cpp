/*
 * Runs the two frame edits of a sprite entry inside an open archive. Each public function passes
 * RunFrameWorker its operation name, report target and an edit lambda. RunFrameWorker takes the
 * archive through EditOpenArchive, finds the entry and loads its image data, and resolves the
 * frame list with FramesOf. It then shows taskbar progress and calls the edit. On every path it
 * then clears the taskbar and sends the final report with the exit code before returning it.
 */
#include "host/api/FrameWorkers.h"

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "host/api/EditedArchive.h"
#include "host/api/TextLists.h"
#include "host/api/WorkerTaskbar.h"
#include "host/core/ZANKaCore.h"
#include "host/reason/HostReasons.h"
#include "host/script/CallReason.h"
#include "host/script/ReportChannel.h"

namespace {

// The edit of a worker, given the frames it works on.
using FrameEdit = std::function<bool(Vro& archive, const std::vector<uint32_t>& frames)>;

// The frames of the request: those listed, or every frame of the entry but
// `except`; the exit code when there are none to be had.
std::variant<std::vector<uint32_t>, int32_t> FramesOf(Vro& archive, const FrameRequest& request,
                                                      std::optional<uint32_t> except, std::u16string_view operation) {
  // A non-empty list is used just as parsed, and except is not removed from it. Only a list that
  // does not parse fails, with the list text in the reason.
  if (!request.frames.empty()) {
    std::optional<std::vector<uint32_t>> listed = ParseIndexList(request.frames);
    if (listed) return std::move(*listed);
    ExplainFailure(operation, Reason(reasons::kNoListOfFrames, request.frames));
    return kFramesFailed;
  }
  const uint32_t count = archive.GetImgNodeCount(request.name);
  // An entry without frames ends here as kFramesNoFrames, before any edit is tried.
  if (count == 0) return kFramesNoFrames;
  std::vector<uint32_t> frames;
  frames.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Comparing an index with an empty optional is always unequal, so without except every index
    // is kept. With except 2 and count 4 the result is 0, 1, 3.
    if (i != except) frames.push_back(i);
  }
  return frames;
}

int32_t RunFrameWorker(ZANKaCore& core, ReportChannel& channel, const FrameRequest& request,
                       std::optional<uint32_t> except, const char16_t* operation, const std::u16string& target,
                       const FrameEdit& edit) {
  // An empty result means the archive under the key was not taken. Otherwise the result holds the
  // code the lambda returned.
  const std::optional<int32_t> edited = EditOpenArchive(core, request.key, [&](Vro& archive) -> int32_t {
    VroSubFile* entry = archive.FindSubFile(request.name);
    if (!entry) {
      ExplainFailure(operation, Reason(reasons::kNoSuchEntryInArchive));
      return kFramesNoSprite;
    }
    if (!entry->EnsureImgLoaded()) {
      ExplainFailure(operation, archive.LastError());
      return kFramesNoSprite;
    }
    std::variant<std::vector<uint32_t>, int32_t> frames = FramesOf(archive, request, except, operation);
    // Parse failures and empty entries return their code here, before the taskbar is shown.
    if (const int32_t* code = std::get_if<int32_t>(&frames)) return *code;
    ShowTaskbarProgress(channel.page());
    // A false return is explained with archive.LastError() and becomes kFramesFailed.
    if (edit(archive, std::get<std::vector<uint32_t>>(frames))) return kFramesDone;
    ExplainFailure(operation, archive.LastError());
    return kFramesFailed;
  });
  if (!edited) ExplainFailure(operation, Reason(reasons::kArchiveNotTaken));
  // An archive that was not taken becomes kFramesNoArchive. Clearing the taskbar and sending the
  // final report happen on every path, including the early returns inside the lambda.
  const int32_t code = edited.value_or(kFramesNoArchive);
  ClearTaskbar(channel.page());
  channel.Final(operation, static_cast<uint32_t>(code), request.name, target);
  return code;
}

}  // namespace

int32_t RunRelinkTextureBatch(ZANKaCore& core, ReportChannel& channel, const FrameRequest& request, int32_t target) {
  // A target that is no frame keeps every frame in the list; the edit
  // refuses it.
  return RunFrameWorker(core, channel, request, static_cast<uint32_t>(target), kVroOpRelinkTextureBatch, u"",
                        [&](Vro& archive, const std::vector<uint32_t>& frames) {
                          // channel.AsCallback() lets the archive report its progress through the
                          // same channel that carries the final report.
                          return archive.RelinkTextureBatch(request.name, frames, target, channel.AsCallback());
                        });
}

int32_t RunModifyTextures(ZANKaCore& core, ReportChannel& channel, const FrameRequest& request,
                          const std::u16string& picturePath, int32_t format, const std::u16string& options) {
  // Each option letter sets one bit, so "OC" gives 0x1 | 0x4 = 0x5.
  const uint32_t bits = OptionLetters(options, {{u'O', 0x1}, {u'F', 0x2}, {u'C', 0x4}});
  return RunFrameWorker(core, channel, request, std::nullopt, kVroOpModifyTextures, picturePath,
                        [&](Vro& archive, const std::vector<uint32_t>& frames) {
                          return archive.ModifyTextures(frames, request.name, format, picturePath, bits,
                                                        channel.AsCallback(), &core.pictureMemory());
                        });
}
