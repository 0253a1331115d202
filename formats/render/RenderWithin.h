#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/render/PictureMemory.h"

class Vro;
struct PictureBuffer;
struct RenderSize;
struct VroImgNode;
struct VRO_EXOPT;

// The bytes that the work done on a rendered picture of this size holds
// beside the picture.
using PictureWork = std::function<uint64_t(const RenderSize& size)>;

enum class RenderWithinResult {
  kRendered,
  kFailed,   // the frame cannot be measured or rendered
  kRefused,  // memory refused the frame's share
};

// Renders a frame (Vro::RenderFrame) within memory: the frame is measured
// from its records first (Vro::MeasureFrame) and share takes what the
// render holds at its peak, or the picture it gives and the work beside it
// (none when work is empty), whichever is more; the share stays with the
// caller for the work done on the picture. On failure why says why, for
// the user, and share is empty.
RenderWithinResult RenderWithin(Vro& archive, VroImgNode& node, const VRO_EXOPT* options, PictureMemory* memory,
                                const PictureWork& work, PictureBuffer& picture, PictureShare& share,
                                std::string& why);
