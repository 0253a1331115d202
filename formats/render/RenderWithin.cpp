/*
 * Measures a frame before rendering it, takes a memory share sized from that measure, and renders
 * only once the share is granted.
 */
#include "formats/render/RenderWithin.h"

#include <algorithm>

#include "formats/archive/Vro.h"
#include "formats/render/PictureBuffer.h"
#include "formats/render/RenderSize.h"

RenderWithinResult RenderWithin(Vro& archive, VroImgNode& node, const VRO_EXOPT* options, PictureMemory* memory,
                                const PictureWork& work, PictureBuffer& picture, PictureShare& share,
                                std::string& why) {
  share.reset();
  RenderSize size;
  if (!archive.MeasureFrame(node, options, size)) {
    why = archive.LastError();
    return RenderWithinResult::kFailed;
  }
  const uint64_t pictureBytes = RenderPixelBytes(size.width, size.height);
  const uint64_t beside = work ? std::min(work(size), kHugeRenderBytes) : 0;
  // Example: peak 100, picture 40 and work 80 give 120 bytes; the work and the total are capped at
  // kHugeRenderBytes.
  const uint64_t bytes = std::min(std::max(size.peakBytes, pictureBytes + beside), kHugeRenderBytes);
  if (!TakePictureShare(memory, bytes, share, why)) return RenderWithinResult::kRefused;
  if (archive.RenderFrame(node, picture, options)) return RenderWithinResult::kRendered;
  why = archive.LastError();
  // A failed render hands its share back, so the caller holds nothing.
  share.reset();
  return RenderWithinResult::kFailed;
}
