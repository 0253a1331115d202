// Vro::ExtractPicture: frames of a sprite entry as PNG or GIF files.
#include <optional>

#include "formats/archive/Vro.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/extract/FrameDrawing.h"
#include "formats/extract/OutputFile.h"
#include "formats/extract/PictureSource.h"
#include "formats/extract/WritePictureFile.h"
#include "formats/options/ExtractOptions.h"
#include "formats/reason/FormatReasons.h"
#include "formats/render/PictureBuffer.h"
#include "formats/render/RenderSize.h"

namespace {

// Answers to the question about a picture that could not be written.
enum class AfterFailure { kStop, kAnnounceAgain, kWriteAgain };

// Any answer below zero or above kVroAnswerRetry stops; kVroAnswerRetry writes again without a new
// report; every other answer repeats the progress report before writing again.
AfterFailure DecideAfterFailure(int32_t answer) {
  if (answer < 0 || answer > kVroAnswerRetry) return AfterFailure::kStop;
  return answer == kVroAnswerRetry ? AfterFailure::kWriteAgain : AfterFailure::kAnnounceAgain;
}

}  // namespace

// For each listed frame, and for each palette run of the entry, draws the frame and writes one PNG
// or GIF file.
bool Vro::ExtractPicture(std::u16string_view name, const std::vector<uint32_t>& frames, const std::u16string& folder,
                         const VRO_EXOPT* options, uint32_t format, VroCallback callback, PictureMemory* memory,
                         uint32_t* written) {
  // Made before any early return, so every path out of the call goes through it with `written`.
  OutputFolder outputFolder(written);
  if (folder.empty()) return Fail(Reason(reasons::kNoOutputFolder));
  std::string why;
  VroSubFile* entry = FindPictureSource(*this, name, why);
  if (!entry) return Fail(why);

  // A null `options` means default options; the copy is what the naming, drawing and writing calls
  // see.
  VRO_EXOPT copy = options ? *options : VRO_EXOPT{};
  VroReporter reporter(std::move(callback), kVroOpExtractPicture);
  const std::u16string subject(name);
  const PaletteRuns runs(*entry, copy);
  const uint32_t total = static_cast<uint32_t>(frames.size());
  const PictureWork work = [format](const RenderSize& size) { return PictureFileWork(format, size.width, size.height); };
  // `done` counts from 1 because reports carry it with `total`, as in done 4 of total 4.
  for (uint32_t done = 1; done <= total; ++done) {
    const uint32_t index = frames[done - 1];
    // A frame past the last ends the whole call; files already written for earlier frames stay.
    if (index >= entry->nodes.size()) return Fail(Reason(reasons::kFramePastLast, Ordinal{index}));
    VroImgNode& node = *entry->nodes[index];
    for (size_t run = 0; run < runs.Count(); ++run) {
      const uint32_t paletteNumber = runs.Select(run, copy);
      // Checked inside the loops, so an empty frame list returns true whatever the format.
      if (format != kVroPicturePng && format != kVroPictureGif) return Fail(Reason(reasons::kUnknownPictureFormat));
      const std::optional<ConfinedTarget> output = PictureOutputPath(
          folder, path_, *entry, node.id, copy, paletteNumber, format == kVroPictureGif ? u".gif" : u".png", &why);
      // When the path was refused, the report names the folder, and the loop below skips drawing
      // and writing and goes straight to the question, with `why` from PictureOutputPath.
      const FrameReport report{subject, static_cast<int32_t>(index), output ? output->Path() : folder, done, total};
      PictureBuffer picture;
      PictureShare share;
      bool drawn = false;
      for (AfterFailure next = AfterFailure::kAnnounceAgain;;) {
        if (next == AfterFailure::kAnnounceAgain && reporter.HasCallback()) {
          int32_t answer;
          // Answers 1 and kVroAnswerRetry repeat the report; only kVroAnswerStop ends the call.
          while ((answer = reporter.Progress(subject, report.index, report.target, done, total)) == 1 ||
                 answer == kVroAnswerRetry) {
          }
          if (answer == kVroAnswerStop) return Fail(Reason(reasons::kExtractionStopped));
        }
        if (output && !drawn) {
          const FrameDrawn outcome =
              DrawFrameToExtract(*this, node, copy, memory, work, reporter, report, picture, share, why);
          if (outcome == FrameDrawn::kStopped) return Fail(why);
          // A skipped frame leaves no file for this palette run and goes on to the next.
          if (outcome == FrameDrawn::kSkipped) break;
          drawn = true;
        }
        if (output && WritePictureFile(picture, outputFolder, *output, format, &copy, &why)) {
          outputFolder.Placed();
          break;
        }
        // Without a callback there is no one to ask, so a failed write ends the call.
        if (!reporter.HasCallback()) return Fail(why);
        // The picture is drawn again after the answer: no memory is held
        // while the user decides.
        picture = {};
        share.reset();
        drawn = false;
        // For example, answers 1, kVroAnswerRetry, 3 give reports 0, question, 0, question,
        // question: announce again, write again silently, then stop.
        next = DecideAfterFailure(reporter.Ask(VRO_STATUS_QUESTION_1, subject, report.index, report.target, done,
                                               total, kVroAnswerStop, why));
        if (next == AfterFailure::kStop) return Fail(why);
      }
    }
  }
  // Reached once each frame and palette run has been written or skipped.
  return true;
}
