// Vro::ExtractGIF: frames of a sprite entry as one animated GIF file.
#include <algorithm>
#include <optional>

#include "formats/archive/Vro.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/extract/FrameDrawing.h"
#include "formats/extract/OutputFile.h"
#include "formats/extract/PictureSource.h"
#include "formats/gif/GifEncoder.h"
#include "formats/options/ExtractOptions.h"
#include "formats/reason/FormatReasons.h"
#include "formats/render/PictureBuffer.h"

namespace {

// Upper bound of a frame's delay in milliseconds. A negative delayMs turns into a huge unsigned
// value and is clamped here too, e.g. -1 gives 4294967295, which becomes 32767.
constexpr uint32_t kMaxDelayMs = 32767;

}  // namespace

// Checks the arguments and every frame before writing anything, then writes one GIF per palette
// run, each under its own output path. Returns false through Fail at the first error.
bool Vro::ExtractGIF(std::u16string_view name, const std::vector<uint32_t>& frames, const std::u16string& folder,
                     const VRO_EXOPT* options, int32_t delayMs, uint32_t background, VroCallback callback,
                     PictureMemory* memory, uint32_t* written) {
  OutputFolder outputFolder(written);
  if (folder.empty()) return Fail(Reason(reasons::kNoOutputFolder));
  if (frames.empty()) return Fail(Reason(reasons::kNoFrames));
  std::string why;
  VroSubFile* entry = FindPictureSource(*this, name, why);
  if (!entry) return Fail(why);

  // The screen, from the frame records: a frame renders at its record's size.
  const uint32_t delay = std::min(static_cast<uint32_t>(delayMs), kMaxDelayMs);
  GifScreen screen;
  std::vector<VroImgNode*> placed;
  // Every requested frame is checked and added to the screen bounds before any output is made, so
  // a bad index fails without leaving a partial file.
  for (uint32_t index : frames) {
    if (index >= entry->nodes.size()) return Fail(Reason(reasons::kFramePastLast, Ordinal{index}));
    VroImgNode* node = entry->nodes[index].get();
    // Fails when the frame is a link that leads to no frame.
    if (!ResolveLinkFrame(node)) return Fail(Reason(reasons::kFrameLinksNowhere, Ordinal{index}));
    screen.Include(node->coordX, node->coordY, node->width, node->height);
    placed.push_back(node);
  }
  if (!screen.Fits()) return Fail(Reason(reasons::kFramesNotOnOneScreen));

  // A private copy of the options drops the palette grid and coordinate flags; null options means
  // the defaults.
  VRO_EXOPT copy = options ? *options : VRO_EXOPT{};
  copy.flags &= ~(EXOPT_PALETTEGRID | EXOPT_WITHCOORDS);
  VroReporter reporter(std::move(callback), kVroOpExtractGif);
  const std::u16string subject(name);
  const auto total = static_cast<uint32_t>(frames.size());
  // Each frame is charged the full screen's bytes whatever its own render size.
  const uint64_t work = GifEncoder::FrameBytes(screen.Width(), screen.Height());
  const PictureWork frameWork = [work](const RenderSize&) { return work; };
  const PaletteRuns runs(*entry, copy);
  const std::u16string& firstId = entry->nodes[frames.front()]->id;
  // One GIF per palette run, named after the id of the first requested frame.
  for (size_t run = 0; run < runs.Count(); ++run) {
    const uint32_t paletteNumber = runs.Select(run, copy);
    const std::optional<ConfinedTarget> output =
        PictureOutputPath(folder, path_, *entry, firstId, copy, paletteNumber, u".gif", &why);
    if (!output) return Fail(why);
    // Each frame is drawn, added and let go before the next: the GIF holds
    // one frame's compressed data (its share of memory in `held`).
    const auto write = [&](KaIStream& out, std::string& reason) {
      GifEncoder gif(out, screen.Width(), screen.Height());
      PictureShare held;
      const VroImgNode* shown = nullptr;  // the frame the GIF shows last
      for (uint32_t done = 1; done <= total; ++done) {
        const FrameReport report{subject, static_cast<int32_t>(frames[done - 1]), output->Path(), done, total};
        // The callback can stop the work before each frame; the write then fails with the stop
        // reason.
        if (reporter.Progress(subject, report.index, report.target, done, total) == kVroAnswerStop) {
          reason = Reason(reasons::kExtractionStopped);
          return false;
        }
        VroImgNode& node = *placed[done - 1];
        // A frame equal to the one last added (the same resolved node, e.g. frames 3, 3) only
        // lengthens its display through Repeat and is not drawn again.
        if (&node == shown) {
          gif.Repeat(delay);
          continue;
        }
        PictureBuffer picture;
        PictureShare share;
        std::string undrawn;
        const FrameDrawn drawn = DrawFrameToExtract(*this, *entry->nodes[frames[done - 1]], copy, memory, frameWork,
                                                    reporter, report, picture, share, undrawn);
        if (drawn == FrameDrawn::kStopped) {
          reason = undrawn;
          return false;
        }
        // A skipped frame adds nothing and leaves shown as it was, so a later copy of the frame
        // shown before it still repeats.
        if (drawn == FrameDrawn::kSkipped) continue;
        const int added = gif.AddFrame(picture.pixels.Data(), picture.width, picture.height, background, delay,
                                       screen.Left(node.coordX), screen.Top(node.coordY));
        // Any nonzero result fails the write; for -3 no reason is set here.
        if (added != 0) {
          if (added != -3) reason = Reason(reasons::kFrameNotInGif, Ordinal{frames[done - 1]});
          return false;
        }
        shown = &node;
        // The picture is freed and its share moved into held before the next frame, so memory
        // holds one drawn frame plus the GIF's held bytes.
        picture = {};
        held = std::move(share);
        KeepPictureShare(held, gif.HeldBytes());
      }
      // -1 is reported as no frame drawn; any other nonzero result fails without a reason set
      // here.
      const int finished = gif.Finish();
      if (finished == -1) reason = Reason(reasons::kNoFrameDrawn);
      return finished == 0;
    };
    if (!WriteOutputFile(outputFolder, *output, write, why)) return Fail(why);
    outputFolder.Placed();
  }
  return true;
}
