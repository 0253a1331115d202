// Sprite containers merged frame by frame into one.
#include <algorithm>
#include <memory>

#include "common/stream/KaMemStream.h"
#include "common/text/NumberText.h"
#include "formats/archive/LittleEndian.h"
#include "formats/archive/Vro.h"
#include "formats/edit/ImgWriter.h"
#include "formats/merge/ComposePictures.h"
#include "formats/options/ExtractOptions.h"
#include "formats/pixel/PixelFormat.h"
#include "formats/reason/FormatReasons.h"
#include "formats/render/PictureBuffer.h"
#include "formats/render/RenderSize.h"
#include "formats/render/RenderWithin.h"
#include "formats/spriteedit/FrameDeflate.h"

namespace {

// Output frame codes.
constexpr uint32_t kCodeA1R5G5B5 = 0xA1;
constexpr uint32_t kCodeA4R4G4B4 = 0xA2;
constexpr uint32_t kCodeDirect = 0x20;

// One source that can be read.
struct MergeSource {
  // The position in `streams`, kept because unreadable sources are skipped and the position in
  // `sources` can differ from it. It names the source in questions and reasons.
  uint32_t streamIndex = 0;
  std::unique_ptr<Vro> archive;
  VRO_EXOPT options;
  uint32_t frameCount = 0;
};

// Makes source.archive the parsed archive (or lone sprite container) in
// stream, whose first entry must be a readable sprite container.
bool OpenSource(const std::shared_ptr<KaIStream>& stream, MergeSource& source, std::string& why) {
  // A new `Vro` is made on each call, so a retry after a failed open starts from a fresh parse.
  source.archive = std::make_unique<Vro>();
  Vro& vro = *source.archive;
  if (!stream || !vro.AttachStream(stream) || !vro.Parse()) {
    why = stream ? vro.LastError() : Reason(reasons::kMergeNoStream);
    return false;
  }
  VroSubFile* entry = vro.GetSubFileAt(0);
  if (!entry) {
    why = Reason(reasons::kMergeNoEntry);
    return false;
  }
  if (entry->IsPasswordTagged() || !entry->EnsureImgLoaded()) {
    why = Reason(reasons::kMergeFirstNotSprite);
    return false;
  }
  // The frame count is the number of image nodes in the first entry.
  source.frameCount = static_cast<uint32_t>(entry->nodes.size());
  return true;
}

std::u16string Decimal(uint32_t value) { return UIntToWString(value); }

}  // namespace

// Opens every source, asking a callback what to do on failures, and writes one sprite container.
// Frame f is the blend of frame f of each source, later sources laid over earlier ones. Each frame
// is then converted, deflated and written as a nine-word record.
bool Vro::MergeImg(const std::vector<uint32_t>& frameCodes, std::vector<VRO_EXOPT> options, KaIStream& out,
                   const std::vector<std::shared_ptr<KaIStream>>& streams, int32_t version, VroCallback callback,
                   PictureMemory* memory) {
  if (streams.empty()) return Fail(Reason(reasons::kMergeNothing));
  if (options.size() != streams.size()) return Fail(Reason(reasons::kMergeOptionsDoNotPair));
  VroReporter reporter(callback, kVroOpMergeImg);
  const auto streamCount = static_cast<uint32_t>(streams.size());

  std::vector<MergeSource> sources;
  for (uint32_t i = 0; i < streamCount; ++i) {
    MergeSource source;
    std::string why;
    bool usable = false;
    // Without a callback an unreadable source ends the merge. Otherwise retry opens it again, 0 or
    // 1 skip it, and any other answer fails.
    for (;;) {
      usable = OpenSource(streams[i], source, why);
      if (usable) break;
      if (!reporter.HasCallback()) return Fail(Reason(reasons::kMergeSourceUnreadable, Ordinal{i}, NestedReason{why}));
      const int32_t answer = reporter.Ask(VRO_STATUS_QUESTION_1, u"", -1, Decimal(i), i + 1, streamCount,
                                          kVroAnswerStop, why);
      if (answer == kVroAnswerRetry) continue;
      if (answer != 0 && answer != 1)
        return Fail(Reason(reasons::kMergeSourceUnreadable, Ordinal{i}, NestedReason{why}));
      break;
    }
    if (!usable) continue;
    source.streamIndex = i;
    source.options = std::move(options[i]);
    // Every source is drawn at its frames' own size.
    source.options.flags &= ~(EXOPT_WITHCOORDS | EXOPT_PALETTEGRID);
    sources.push_back(std::move(source));
  }
  if (sources.empty()) return Fail(Reason(reasons::kMergeNoSourceReadable));

  uint32_t frames = 0;
  // The merge has as many frames as the longest source. Shorter sources add nothing to frames past
  // their end.
  for (const auto& s : sources) frames = std::max(frames, s.frameCount);
  bool askFrameCounts = reporter.HasCallback();
  const auto usable = static_cast<uint32_t>(sources.size());
  // `j` counts from 1 among the usable sources. A "for all" answer stops further questions, and a
  // stop fails the merge.
  for (uint32_t j = 1; j <= usable; ++j) {
    const MergeSource& source = sources[j - 1];
    if (!askFrameCounts || source.frameCount == frames) continue;
    const int32_t answer = reporter.Ask(VRO_STATUS_QUESTION_2, u"", -1, Decimal(source.streamIndex), j, usable, 0, {},
                                        {source.frameCount, frames});
    if (answer == kVroAnswerStop) return Fail(Reason(reasons::kMergeStopped));
    if (answer == kVroAnswerForAll) askFrameCounts = false;
  }

  // Only versions 1 and 2 hold direct-colour frames without palettes.
  const uint32_t written = version == 1 ? 1 : 2;
  if (!out.Open()) return Fail(Reason(reasons::kMergedCannotBeWritten));
  const uint32_t start = out.Tell();
  // The header is first written with a table size of 0. For version 2 it is rewritten at `start`
  // once the records' size is known.
  if (!WriteImgHeader(written, out, frames, 0)) return Fail(Reason(reasons::kMergedCannotBeWritten));
  const uint32_t tableStart = out.Tell();
  KaMemStream data;
  std::vector<uint8_t> packed;

  for (uint32_t f = 0; f < frames; ++f) {
    PlacedPicture running;
    // Running starts as one transparent pixel. Pictures of at most one pixel are treated as empty,
    // so the first real picture replaces it without blending.
    running.width = running.height = 1;
    const uint32_t clear = 0;
    running.pixels.Write(&clear, 4);
    PictureShare runningShare;  // what the running picture holds of memory
    uint32_t frameWidth = 0, frameHeight = 0;
    for (auto& source : sources) {
      const std::u16string target = Decimal(source.streamIndex);
      const int32_t answer = reporter.Progress(u"", static_cast<int32_t>(f), target, f + 1, frames);
      if (answer == kVroAnswerStop) return Fail(Reason(reasons::kMergeStopped));
      // An answer of 1 skips this source for this frame only.
      if (answer == 1) continue;
      // A step of this source that cannot be done for this frame: asked
      // about (0 or 1 leave the source out of the frame, 2 tries again).
      const auto leaveOut = [&](const std::string& why, bool& retry) {
        if (!reporter.HasCallback()) return Fail(why);
        const int32_t choice =
            reporter.Ask(VRO_STATUS_QUESTION_1, u"", static_cast<int32_t>(f), target, f + 1, frames, kVroAnswerStop, why);
        // Answers outside 0 to `kVroAnswerRetry` fail the merge.
        if (choice < 0 || choice > kVroAnswerRetry) return Fail(why);
        retry = choice == kVroAnswerRetry;
        return true;
      };
      VroSubFile* entry = source.archive->GetSubFileAt(0);
      if (f >= entry->nodes.size()) continue;
      VroImgNode* node = entry->nodes[f].get();
      PictureBuffer rendered;
      PictureShare share;
      bool retry = true;
      RenderWithinResult drawn = RenderWithinResult::kFailed;
      while (retry) {
        retry = false;
        std::string why;
        drawn = RenderWithin(*source.archive, *node, &source.options, memory, {}, rendered, share, why);
        // Only a refusal is asked about. Any other failed draw leaves the source out without a
        // question.
        if (drawn != RenderWithinResult::kRefused) break;
        why = Reason(reasons::kMergedFrameCannotBeDrawn, Ordinal{f}, Ordinal{source.streamIndex}, NestedReason{why});
        if (!leaveOut(why, retry)) return false;
      }
      if (drawn != RenderWithinResult::kRendered || !ResolveLinkFrame(node)) continue;
      // Frame sizes are taken before the one-pixel check, so a source that draws nothing visible
      // still widens the frame size written.
      frameWidth = std::max(frameWidth, node->frameWidth);
      frameHeight = std::max(frameHeight, node->frameHeight);
      if (uint64_t{rendered.width} * rendered.height <= 1) continue;
      PlacedPicture picture;
      picture.width = rendered.width;
      picture.height = rendered.height;
      picture.x = node->coordX;
      picture.y = node->coordY;
      picture.pixels = std::move(rendered.pixels);
      KeepPictureShare(share, RenderPixelBytes(picture.width, picture.height));
      if (uint64_t{running.width} * running.height <= 1) {
        running = std::move(picture);
        runningShare = std::move(share);
        continue;
      }
      // The combined picture is at most as large as the box of both.
      const int64_t left = std::min<int64_t>(picture.x, running.x), top = std::min<int64_t>(picture.y, running.y);
      const int64_t right = std::max<int64_t>(int64_t{picture.x} + picture.width, int64_t{running.x} + running.width);
      const int64_t bottom =
          std::max<int64_t>(int64_t{picture.y} + picture.height, int64_t{running.y} + running.height);
      PictureShare combinedShare;
      for (retry = true; retry;) {
        retry = false;
        std::string why;
        // Memory for the composed picture is requested for the box of both pictures, the most the
        // result can take, before composing.
        if (TakePictureShare(memory, RenderPixelBytes(right - left, bottom - top), combinedShare, why)) break;
        why = Reason(reasons::kMergedFrameCannotBeLaid, Ordinal{f}, Ordinal{source.streamIndex}, NestedReason{why});
        if (!leaveOut(why, retry)) return false;
      }
      // When memory is managed and no share was granted, this source is left out of the frame.
      if (memory && !combinedShare) continue;
      PlacedPicture combined;
      // The new picture goes on top, so sources later in `streams` cover earlier ones.
      if (ComposePictures(picture, running, combined)) {
        running = std::move(combined);
        KeepPictureShare(combinedShare, RenderPixelBytes(running.width, running.height));
        runningShare = std::move(combinedShare);
        continue;
      }
      // The frame would grow past what a frame can hold: this source is left out of it.
      const std::string tooLarge = Reason(reasons::kMergedFrameTooLarge, Ordinal{f}, Ordinal{source.streamIndex});
      if (!leaveOut(tooLarge, retry)) return false;
    }

    const uint32_t code = f < frameCodes.size() ? frameCodes[f] : kCodeDirect;
    // Codes other than 0xA1 and 0xA2 give 32-bit frames. For example, 0xA2 selects `kImgA4R4G4B4`
    // here and `kPixelA4R4G4B4` for the conversion.
    const uint32_t format = code == kCodeA1R5G5B5 ? kImgA1R5G5B5 : code == kCodeA4R4G4B4 ? kImgA4R4G4B4 : kImgA8R8G8B8;
    const uint32_t conversion = code == kCodeA1R5G5B5   ? uint32_t{kPixelA1R5G5B5}
                                : code == kCodeA4R4G4B4 ? uint32_t{kPixelA4R4G4B4}
                                                        : uint32_t{kPixelA8R8G8B8};
    // The pixels are converted in place before deflating, so `packed` holds the converted bytes.
    if (!ConvertFrom32Bit(conversion, running.pixels) ||
        !DeflateFrame(running.pixels.Data(), running.pixels.GetSize(), packed))
      return Fail(Reason(reasons::kMergedFrameNotCompressed, Ordinal{f}));
    std::vector<uint8_t> record;
    // The record is nine little-endian words: format, zlib, width, height, packed size, x, y (as
    // bit patterns), frame width and frame height. The frame size stays 0 when no source drew this
    // frame.
    for (uint32_t w : {format, uint32_t{kImgZlib}, running.width, running.height, static_cast<uint32_t>(packed.size()),
                       static_cast<uint32_t>(running.x), static_cast<uint32_t>(running.y), frameWidth, frameHeight})
      AppendLe32(record, w);
    // Version 1 puts each frame's data right after its record. Version 2 collects all data to
    // follow the full table.
    KaIStream& dataTo = written == 1 ? out : data;
    if (!out.Write(record.data(), static_cast<uint32_t>(record.size())) ||
        !dataTo.Write(packed.data(), static_cast<uint32_t>(packed.size())))
      return Fail(Reason(reasons::kMergedCannotBeWritten));
  }

  // For version 1 the header's table size stays at the 0 written first.
  if (written == 1) return true;
  const uint32_t tableEnd = out.Tell();
  // The collected data goes after the last record. Then the header is rewritten with the records'
  // byte count, and the position is returned to the end.
  if ((data.GetSize() != 0 && !out.Write(data.Data(), data.GetSize())) || !out.Seek(start, kSeekBegin) ||
      !WriteImgHeader(written, out, frames, tableEnd - tableStart) || !out.Seek(0, kSeekEnd))
    return Fail(Reason(reasons::kMergedCannotBeWritten));
  return true;
}
