/*
 * Bounds-checked operations on packed 4-byte pixels held in KaMemStreams. HoldsPicture guards each
 * in-place operation against a stream shorter than its stated size, and ZeroPicture makes the
 * transparent buffers that AutoCropImage and PlaceOnCanvas start from. PlaceOnCanvas is built from
 * ZeroPicture and BlitImage.
 */
#include "formats/render/PictureOps.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/pixel/PictureSize.h"
#include "formats/pixel/ReplaceContent.h"

namespace {

// True when the stream holds at least width x height pixels (and a buffer).
bool HoldsPicture(KaMemStream& pixels, uint64_t width, uint64_t height) {
  const uint64_t bytes = width * height * 4;
  // Dimensions above kMaxPictureBytes are refused outright; a zero byte count passes even when the
  // stream has no buffer.
  if (width > kMaxPictureBytes || height > kMaxPictureBytes) return false;
  return bytes == 0 || (pixels.Data() && pixels.GetSize() >= bytes);
}

// A stream of exactly `bytes` zero bytes, or false when it cannot be made.
bool ZeroPicture(KaMemStream& out, uint32_t bytes) {
  out.Clear();
  return bytes == 0 || (out.Lock(0, bytes, kLockWrite) != nullptr && out.Seek(0, kSeekBegin));
}

}  // namespace

bool CropImage(KaMemStream& src, uint32_t srcWidth, KaIStream& dst, uint32_t left, uint32_t top, uint32_t width,
               uint32_t height) {
  // Source rows come from its size: 80 bytes at srcWidth 5 give 4 rows, and srcWidth 0 gives 0
  // rows, so only an empty rectangle passes.
  const uint64_t rows = srcWidth ? src.GetSize() / (uint64_t{srcWidth} * 4) : 0;
  uint32_t bytes = 0;
  // Sums are taken in 64 bits, so left 0xFFFFFFFF with width 2 gives 0x100000001 rather than a
  // wrapped 1.
  if (uint64_t{left} + width > srcWidth || uint64_t{top} + height > rows) return false;
  if (!PictureByteCount(width, height, bytes)) return false;
  KaMemStream result;
  if (bytes != 0) {
    // Rows are appended, so the result is written once, never cleared first;
    // a rectangle of whole rows is one block.
    const bool wholeRows = left == 0 && width == srcWidth;
    // Example: a rectangle at left 0 that is 5 pixels wide in a 5-wide source, 2 rows tall, is
    // copied as one 40-byte write; otherwise each row is width * 4 bytes.
    const uint32_t rowBytes = wholeRows ? bytes : width * 4;
    if (!result.Reserve(bytes)) return false;
    for (uint32_t r = 0; r < (wholeRows ? 1 : height); ++r) {
      if (!result.Write(src.Data() + ((uint64_t{top} + r) * srcWidth + left) * 4, rowBytes)) return false;
    }
  }
  // dst is replaced only here, so every earlier false leaves it as it was.
  return ReplaceContent(dst, std::move(result));
}

bool RotateImage90(KaMemStream& pixels, uint32_t width, uint32_t height) {
  if (!HoldsPicture(pixels, width, height)) return false;
  const size_t count = size_t{width} * height;
  if (count == 0) return true;
  // The turn goes through a separate buffer because writing in place would overwrite source pixels
  // not yet read.
  std::vector<uint32_t> turned(count);
  const uint8_t* in = pixels.Data();
  for (uint32_t k = 0; k < width; ++k) {
    const uint32_t column = width - 1 - k;
    for (uint32_t y = 0; y < height; ++y) {
      // Output row k is height pixels long; for a 3 x 2 picture, row 0 takes column 2: (2, 0) and
      // then (2, 1).
      std::memcpy(&turned[size_t{k} * height + y], in + (size_t{y} * width + column) * 4, 4);
    }
  }
  std::memcpy(pixels.Data(), turned.data(), count * 4);
  return true;
}

bool BlitImage(KaMemStream& dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t x, uint32_t y, KaMemStream& src,
               uint32_t srcWidth, uint32_t srcHeight, uint32_t copyWidth, uint32_t copyHeight) {
  if (!HoldsPicture(dst, dstWidth, dstHeight) || !HoldsPicture(src, srcWidth, srcHeight)) return false;
  // 64-bit sums keep an x near 0xFFFFFFFF from wrapping back into range.
  if (uint64_t{x} + copyWidth > dstWidth || uint64_t{y} + copyHeight > dstHeight) return false;
  if (copyWidth > srcWidth || copyHeight > srcHeight) return false;
  if (copyWidth == 0 || copyHeight == 0) return true;
  for (uint32_t r = 0; r < copyHeight; ++r) {
    std::memcpy(dst.Data() + ((uint64_t{y} + r) * dstWidth + x) * 4, src.Data() + uint64_t{r} * srcWidth * 4,
                size_t{copyWidth} * 4);
  }
  return true;
}

bool AutoCropImage(KaMemStream& pixels, uint32_t& width, uint32_t& height, uint32_t& left, uint32_t& top) {
  if (!HoldsPicture(pixels, width, height)) return false;
  uint32_t minX = width, minY = height, maxX = 0, maxY = 0;
  const uint8_t* p = pixels.Data();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Byte 3 of each pixel is alpha; any non-zero alpha, however small, counts as visible.
      if (p[(size_t{y} * width + x) * 4 + 3] == 0) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  // With width w > 0 and no visible pixel, minX stays at w, above maxX = 0.
  if (minX > maxX || minY > maxY) {
    if (!ZeroPicture(pixels, 4)) return false;
    width = height = 1;
    left = top = 0;
    return true;
  }
  const uint32_t boxWidth = maxX - minX + 1, boxHeight = maxY - minY + 1;
  // Rows move towards the start, so each lands on bytes already read.
  for (uint32_t r = 0; r < boxHeight; ++r) {
    std::memmove(pixels.Data() + size_t{r} * boxWidth * 4, p + ((size_t{minY} + r) * width + minX) * 4,
                 size_t{boxWidth} * 4);
  }
  // The buffer is shrunk only after the moves, because the moves read rows that lie beyond the new
  // size.
  if (!pixels.SetSize(boxWidth * boxHeight * 4)) return false;
  width = boxWidth, height = boxHeight;
  // left and top are the box's offset in the old picture; a picture that is already tight gives 0,
  // 0.
  left = minX, top = minY;
  return true;
}

bool PlaceOnCanvas(PictureBuffer& picture, uint64_t canvasWidth, uint64_t canvasHeight, uint64_t x, uint64_t y) {
  uint32_t bytes = 0;
  if (!PictureByteCount(canvasWidth, canvasHeight, bytes)) return false;
  if (x + picture.width > canvasWidth || y + picture.height > canvasHeight) return false;
  const auto w = static_cast<uint32_t>(canvasWidth), h = static_cast<uint32_t>(canvasHeight);
  KaMemStream canvas;
  // The zeroed canvas leaves everything outside the picture transparent black; the blit copies the
  // whole picture.
  if (!ZeroPicture(canvas, bytes) ||
      !BlitImage(canvas, w, h, static_cast<uint32_t>(x), static_cast<uint32_t>(y), picture.pixels, picture.width,
                 picture.height, picture.width, picture.height)) {
    return false;
  }
  // The picture is replaced only after both steps succeed.
  picture.pixels = std::move(canvas);
  picture.width = w;
  picture.height = h;
  return true;
}
