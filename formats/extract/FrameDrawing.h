#pragma once

#include <cstdint>
#include <string>

#include "formats/callback/VroCallback.h"
#include "formats/render/RenderWithin.h"

// Where an extraction stands with a frame it draws: the fields of its
// reports about that frame.
struct FrameReport {
  std::u16string subject;  // the entry's name as given
  int32_t index = -1;      // the frame
  std::u16string target;   // the file it goes to
  uint32_t done = 0;
  uint32_t total = 0;
};

enum class FrameDrawn { kDrawn, kSkipped, kStopped };

// Draws a frame for an extraction within memory (RenderWithin). A frame
// that cannot be drawn, its memory refused included, is asked about with
// question 0x10000002 and the reason: 1 skips the frame, 2 draws it again,
// any other answer stops. Without a callback it stops at once. kStopped
// leaves why saying which frame could not be drawn and why.
FrameDrawn DrawFrameToExtract(Vro& archive, VroImgNode& node, const VRO_EXOPT& options, PictureMemory* memory,
                              const PictureWork& work, VroReporter& reporter, const FrameReport& report,
                              PictureBuffer& picture, PictureShare& share, std::string& why);
