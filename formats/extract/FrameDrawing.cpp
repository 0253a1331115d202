/*
 * Draws one frame for an extraction, trying again for as long as the callback answers retry, and
 * wraps the reason of a stop in one that names the frame.
 */
#include "formats/extract/FrameDrawing.h"

#include "formats/reason/FormatReasons.h"
#include "formats/render/PictureBuffer.h"

namespace {

// The answer that skips the frame; retry and stop use the shared kVroAnswer constants.
constexpr int32_t kAnswerSkip = 1;

}  // namespace

FrameDrawn DrawFrameToExtract(Vro& archive, VroImgNode& node, const VRO_EXOPT& options, PictureMemory* memory,
                              const PictureWork& work, VroReporter& reporter, const FrameReport& report,
                              PictureBuffer& picture, PictureShare& share, std::string& why) {
  for (;;) {
    if (RenderWithin(archive, node, &options, memory, work, picture, share, why) == RenderWithinResult::kRendered) {
      return FrameDrawn::kDrawn;
    }
    // Without a callback nothing is asked and the answer is stop. The question offers stop as its
    // default, with why as the reason.
    const int32_t answer = reporter.HasCallback()
                               ? reporter.Ask(VRO_STATUS_QUESTION_2, report.subject, report.index, report.target,
                                              report.done, report.total, kVroAnswerStop, why)
                               : kVroAnswerStop;
    if (answer == kAnswerSkip) return FrameDrawn::kSkipped;
    // Any answer other than skip or retry, stop included, ends the drawing.
    if (answer != kVroAnswerRetry) {
      // why is wrapped rather than replaced, so the render's own reason stays nested under the
      // frame's ordinal.
      why = Reason(reasons::kFrameCannotBeDrawn, Ordinal{static_cast<uint32_t>(report.index)}, NestedReason{why});
      return FrameDrawn::kStopped;
    }
  }
}
