// Vro::ExtractPicture: frames of a sprite entry as PNG or GIF files.
#include <optional>

#include "formats/archive/Vro.h"
#include "formats/extract/ExtractNaming.h"
#include "formats/extract/OutputFile.h"
#include "formats/extract/PictureSource.h"
#include "formats/extract/WritePictureFile.h"
#include "formats/options/ExtractOptions.h"
#include "formats/reason/FormatReasons.h"

namespace {

// Answers to the question about a picture that could not be written.
enum class AfterFailure { kStop, kAnnounceAgain, kWriteAgain };

AfterFailure DecideAfterFailure(int32_t answer) {
  if (answer < 0 || answer > kVroAnswerRetry) return AfterFailure::kStop;
  return answer == kVroAnswerRetry ? AfterFailure::kWriteAgain : AfterFailure::kAnnounceAgain;
}

}  // namespace

bool Vro::ExtractPicture(std::u16string_view name, const std::vector<uint32_t>& frames, const std::u16string& folder,
                         const VRO_EXOPT* options, uint32_t format, VroCallback callback) {
  if (folder.empty()) return Fail(Reason(reasons::kNoOutputFolder));
  std::string why;
  VroSubFile* entry = FindPictureSource(*this, name, why);
  if (!entry) return Fail(why);

  VRO_EXOPT copy = options ? *options : VRO_EXOPT{};
  VroReporter reporter(std::move(callback), kVroOpExtractPicture);
  const std::u16string subject(name);
  const PaletteRuns runs(*entry, copy);
  const uint32_t total = static_cast<uint32_t>(frames.size());
  OutputFolder outputFolder;
  for (uint32_t done = 1; done <= total; ++done) {
    const uint32_t index = frames[done - 1];
    if (index >= entry->nodes.size()) return Fail(Reason(reasons::kFramePastLast, Ordinal{index}));
    VroImgNode& node = *entry->nodes[index];
    for (size_t run = 0; run < runs.Count(); ++run) {
      const uint32_t paletteNumber = runs.Select(run, copy);
      if (format != kVroPicturePng && format != kVroPictureGif) return Fail(Reason(reasons::kUnknownPictureFormat));
      const std::optional<ConfinedTarget> output = PictureOutputPath(
          folder, path_, *entry, node.id, copy, paletteNumber, format == kVroPictureGif ? u".gif" : u".png", &why);
      const std::u16string target = output ? output->Path() : folder;
      for (AfterFailure next = AfterFailure::kAnnounceAgain;;) {
        if (next == AfterFailure::kAnnounceAgain && reporter.HasCallback()) {
          int32_t answer;
          while ((answer = reporter.Progress(subject, static_cast<int32_t>(index), target, done, total)) == 1 ||
                 answer == kVroAnswerRetry) {
          }
          if (answer == kVroAnswerStop) return Fail(Reason(reasons::kExtractionStopped));
        }
        if (output && WritePictureFile(*this, node, outputFolder, *output, format, &copy, &why)) break;
        if (!reporter.HasCallback()) return Fail(why);
        next = DecideAfterFailure(
            reporter.Ask(VRO_STATUS_QUESTION_1, subject, static_cast<int32_t>(index), target, done, total));
        if (next == AfterFailure::kStop) return Fail(why);
      }
    }
  }
  return true;
}
