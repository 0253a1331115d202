#include "host/api/ExtractWorkers.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/text/NoCaseCompare.h"
#include "common/text/NumberText.h"
#include "common/text/TextSplit.h"
#include "common/text/TextTrim.h"
#include "common/text/Utf.h"
#include "formats/archive/Vro.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/extract/PictureSource.h"
#include "formats/extract/WritePictureFile.h"
#include "formats/options/ExtractOptions.h"
#include "host/api/OpenArchiveGuard.h"
#include "host/api/WorkerTaskbar.h"
#include "host/core/ZANKaCore.h"
#include "host/reason/HostReasons.h"
#include "host/script/CallReason.h"
#include "host/script/ReportChannel.h"

namespace {

// The part of an extraction done while the archive is locked; gives the
// exit code, and sets written to the number of files it put in place.
using LockedWork = std::function<int32_t(Vro& archive, const VRO_EXOPT& options, const OpenArchiveGuard& guard,
                                         uint32_t& written)>;

// What every extraction worker does around its work: options, the archive
// and its lock, the taskbar and the final report, which carries the number
// of files written after its reason.
int32_t RunOnArchive(ZANKaCore& core, ReportChannel& channel, const std::u16string& key,
                     const std::u16string& optionText, const char16_t* operation, const std::u16string& subject,
                     const std::u16string& target, const LockedWork& work) {
  const OpenArchiveGuard guard(core.archives());
  VRO_EXOPT options;
  ParseExtractOptions(optionText, options);
  int32_t code = kExtractNoArchive;
  uint32_t written = 0;
  if (LockedArchive archive = core.archives().GetArchive(key)) {
    code = work(*archive, options, guard, written);
  } else {
    ExplainFailure(operation, Reason(reasons::kArchiveNotTaken));
  }
  ClearTaskbar(channel.page());
  channel.Final(operation, static_cast<uint32_t>(code), subject, target, {written});
  return code;
}

// The exit code of an extraction that returned ok; a failure gives the
// archive's reason.
int32_t ExitCodeOf(bool ok, int32_t failure, const Vro& archive, const char16_t* operation) {
  if (ok) return kExtractDone;
  ExplainFailure(operation, archive.LastError());
  return failure;
}

// Refuses an extraction that would write over an open archive; says why.
bool Refuse(const char16_t* operation, const std::u16string& path) {
  ExplainFailure(operation, Reason(reasons::kOpenArchiveNotExtracted, path));
  return true;
}

// The frames asked for: indices joined by ',' (a piece that is no number
// reads 0; a number too large for a frame names none, and the extraction
// refuses it at its turn as a frame past the last), or every frame of the
// entry when the text is empty. Nothing when every frame is asked for and
// the entry has none.
std::optional<std::vector<uint32_t>> FrameList(Vro& archive, const std::u16string& name, const std::u16string& text) {
  std::vector<uint32_t> frames;
  if (text.empty()) {
    const uint32_t count = archive.GetImgNodeCount(name);
    if (count == 0) return std::nullopt;
    frames.resize(count);
    for (uint32_t i = 0; i < count; ++i) frames[i] = i;
    return frames;
  }
  std::vector<std::u16string> pieces;
  SplitString(text, u',', pieces);
  frames.reserve(pieces.size());
  constexpr uint32_t kNoFrame = UINT32_MAX;  // past the last frame of any sprite
  for (const std::u16string& piece : pieces) frames.push_back(WStringToIndex(piece).value_or(kNoFrame));
  return frames;
}

// Whether a picture of these frames (one per palette where every palette is
// written) would take the place of an open archive's file. Frames past the
// last one are left to the extraction, which refuses them.
bool PicturesHitOpenArchive(const OpenArchiveGuard& guard, const Vro& archive, const VroSubFile& entry,
                            std::span<const uint32_t> frames, const std::u16string& folder, const VRO_EXOPT& options,
                            std::u16string_view extension, const char16_t* operation) {
  if (guard.Empty()) return false;
  VRO_EXOPT copy = options;
  const PaletteRuns runs(entry, copy);
  for (const uint32_t frame : frames) {
    if (frame >= entry.nodes.size()) return false;
    for (size_t run = 0; run < runs.Count(); ++run) {
      const uint32_t palette = runs.Select(run, copy);
      const std::optional<ConfinedTarget> target =
          PictureOutputPath(folder, archive.path(), entry, entry.nodes[frame]->id, copy, palette, extension, nullptr);
      if (target && guard.Names(target->Path())) return Refuse(operation, target->Path());
    }
  }
  return false;
}

// Whether an entry's file would take the place of an open archive's file.
bool EntriesHitOpenArchive(const OpenArchiveGuard& guard, const Vro& archive, const std::vector<std::u16string>& names,
                           const std::u16string& output, const VRO_EXOPT& options) {
  if (guard.Empty()) return false;
  for (const std::u16string& name : names) {
    const VroSubFile* entry = archive.FindSubFile(name);
    if (!entry || entry->IsPasswordTagged()) continue;
    const std::optional<ConfinedTarget> target = SubFileOutputPath(output, archive.path(), *entry, &options, nullptr);
    if (target && guard.Names(target->Path())) return Refuse(kVroOpExtractSubFiles, target->Path());
  }
  return false;
}

// The pictures' entry, loaded, and its frames; the exit code when they
// cannot be had.
struct PictureFrames {
  VroSubFile* entry = nullptr;
  std::vector<uint32_t> frames;
  int32_t failure = kExtractDone;
};

PictureFrames FindPictures(Vro& archive, const PictureRequest& request) {
  PictureFrames source;
  source.entry = archive.FindSubFile(request.name);
  if (!source.entry || !source.entry->EnsureImgLoaded()) {
    source.failure = kExtractNoSprite;
    return source;
  }
  std::optional<std::vector<uint32_t>> frames = FrameList(archive, request.name, request.frames);
  if (!frames) {
    source.failure = kExtractNoFrames;
    return source;
  }
  source.frames = std::move(*frames);
  return source;
}

// The one report that goes outside an operation's own reports.
VRO_CALLBACK_PARAM Announcement(const char16_t* operation, const std::u16string& subject, const std::u16string& target) {
  VRO_CALLBACK_PARAM record;
  record.operation = operation;
  record.subject = subject;
  record.target = target;
  record.done = record.total = 1;
  return record;
}

}  // namespace

int32_t RunExtractPicture(ZANKaCore& core, ReportChannel& channel, const PictureRequest& request,
                          const std::u16string& formatWord) {
  const bool gif = CompareNoCaseW(formatWord, u"GIF") == 0;
  const auto work = [&](Vro& archive, const VRO_EXOPT& options, const OpenArchiveGuard& guard, uint32_t& written) {
    const PictureFrames source = FindPictures(archive, request);
    if (source.failure != kExtractDone) return source.failure;
    if (PicturesHitOpenArchive(guard, archive, *source.entry, source.frames, request.folder, options,
                               gif ? u".gif" : u".png", kVroOpExtractPicture)) {
      return static_cast<int32_t>(kExtractPicturesFailed);
    }
    ShowTaskbarProgress(channel.page());
    const bool done = archive.ExtractPicture(request.name, source.frames, request.folder, &options,
                                             gif ? kVroPictureGif : kVroPicturePng, channel.AsCallback(),
                                             &core.pictureMemory(), &written);
    return ExitCodeOf(done, kExtractPicturesFailed, archive, kVroOpExtractPicture);
  };
  return RunOnArchive(core, channel, request.key, request.options, kVroOpExtractPicture, request.name, request.folder,
                      work);
}

int32_t RunExtractGif(ZANKaCore& core, ReportChannel& channel, const PictureRequest& request, int32_t delayMs,
                      uint32_t background) {
  const auto work = [&](Vro& archive, const VRO_EXOPT& options, const OpenArchiveGuard& guard, uint32_t& written) {
    const PictureFrames source = FindPictures(archive, request);
    if (source.failure != kExtractDone) return source.failure;
    const std::span<const uint32_t> first(source.frames.data(), std::min<size_t>(source.frames.size(), 1));
    if (PicturesHitOpenArchive(guard, archive, *source.entry, first, request.folder, options, u".gif",
                               kVroOpExtractGif)) {
      return static_cast<int32_t>(kExtractPicturesFailed);
    }
    ShowTaskbarProgress(channel.page());
    channel.Send(ReportChannel::RecordValues(Announcement(kVroOpExtractGif, request.name, request.folder)));
    const bool done = archive.ExtractGIF(request.name, source.frames, request.folder, &options, delayMs, background,
                                         channel.AsCallback(), &core.pictureMemory(), &written);
    return ExitCodeOf(done, kExtractPicturesFailed, archive, kVroOpExtractGif);
  };
  return RunOnArchive(core, channel, request.key, request.options, kVroOpExtractGif, request.name, request.folder,
                      work);
}

int32_t RunExtractSubFiles(ZANKaCore& core, ReportChannel& channel, const std::u16string& key,
                           const std::u16string& names, const std::u16string& output, const std::u16string& options) {
  const auto work = [&](Vro& archive, const VRO_EXOPT& parsed, const OpenArchiveGuard& guard, uint32_t& written) {
    std::vector<std::u16string> list;
    if (names.empty()) {
      archive.GetSubFileList(list);
    } else {
      SplitString(names, u',', list);
      for (std::u16string& name : list) TrimLeftW(TrimRightW(name));
    }
    if (EntriesHitOpenArchive(guard, archive, list, output, parsed)) return static_cast<int32_t>(kExtractFailed);
    ShowTaskbarProgress(channel.page());
    const bool done = archive.ExtractSubFiles(list, output, &parsed, channel.AsCallback(), &written);
    return ExitCodeOf(done, kExtractFailed, archive, kVroOpExtractSubFiles);
  };
  return RunOnArchive(core, channel, key, options, kVroOpExtractSubFiles, names, output, work);
}
