// The blend of merged frames. Its results must be bit for bit those of the
// single-precision steps that ComposePictures.h gives, so this file is built
// with -ffp-contract=off: a multiply-add fused into one instruction rounds
// once instead of twice and changes some truncated results.
#include "formats/merge/ComposePictures.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "formats/pixel/PictureSize.h"

namespace {

// Every step that depends on one or two 8-bit values is computed once, with
// the same single-precision operations as the blend itself.
struct BlendTables {
  uint8_t scaled[256][256];   // [alpha][channel]: trunc(channel x alpha / 255)
  float keep[256];            // [top alpha]: (255 - alpha) / 255, the share of the bottom
  uint8_t alpha[256][256];    // [top alpha][bottom alpha]: A'
  uint8_t unscaled[256][256]; // [A'][c']: trunc(c' / (A' / 255)), low 8 bits; c' where A' = 0

  BlendTables() {
    for (int a = 0; a < 256; ++a) {
      const float share = static_cast<float>(a) / 255.0f;
      keep[a] = static_cast<float>(255 - a) / 255.0f;
      for (int c = 0; c < 256; ++c) scaled[a][c] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(c) * share));
    }
    for (int t = 0; t < 256; ++t) {
      for (int b = 0; b < 256; ++b) {
        const float product = keep[t] * static_cast<float>(b);
        alpha[t][b] = static_cast<uint8_t>(static_cast<int>(product + static_cast<float>(t)));
      }
    }
    for (int c = 0; c < 256; ++c) unscaled[0][c] = static_cast<uint8_t>(c);
    for (int a = 1; a < 256; ++a) {
      const float s = static_cast<float>(a) / 255.0f;
      for (int c = 0; c < 256; ++c) unscaled[a][c] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(c) / s));
    }
  }
};

const BlendTables& Tables() {
  static const BlendTables tables;
  return tables;
}

// Blends count top pixels over the bottom pixels in `pixels`, in place.
void BlendRun(uint8_t* pixels, const uint8_t* top, uint32_t count, const BlendTables& t) {
  for (uint32_t i = 0; i < count; ++i, pixels += 4, top += 4) {
    const uint8_t ta = top[3], ba = pixels[3];
    const uint8_t a = t.alpha[ta][ba];
    const float keep = t.keep[ta];
    for (int c = 0; c < 3; ++c) {
      const float p = t.scaled[ta][top[c]];
      const float q = t.scaled[ba][pixels[c]];
      const float product = keep * q;
      // p + k x q stays below 256: p <= c x ta and k x q <= (1 - ta) x 255.
      const int blended = std::min(static_cast<int>(p + product), 255);
      pixels[c] = t.unscaled[a][blended];
    }
    pixels[3] = a;
  }
}

// The box of the pixels whose alpha is not 0; empty when there is none.
struct Box {
  uint32_t left = 0, top = 0, width = 0, height = 0;
};

Box AlphaBox(const uint8_t* pixels, uint32_t width, uint32_t height) {
  uint32_t left = width, right = 0, top = height, bottom = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t{y} * width * 4;
    uint32_t first = 0;
    while (first < width && row[first * 4 + 3] == 0) ++first;
    if (first == width) continue;
    uint32_t last = width - 1;
    while (row[last * 4 + 3] == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last + 1);
    top = std::min(top, y);
    bottom = y + 1;
  }
  if (top == height) return {};
  return {left, top, right - left, bottom - top};
}

// (GetSize does not change the stream; it is only not declared const.)
bool HoldsPixels(const PlacedPicture& p) {
  return uint64_t{p.width} * p.height * 4 <= const_cast<KaMemStream&>(p.pixels).GetSize();
}

}  // namespace

bool ComposePictures(const PlacedPicture& top, const PlacedPicture& bottom, PlacedPicture& out) {
  if (!HoldsPixels(top) || !HoldsPixels(bottom)) return false;
  const Box tb = AlphaBox(top.pixels.Data(), top.width, top.height);
  const Box bb = AlphaBox(bottom.pixels.Data(), bottom.width, bottom.height);
  // A picture without a visible pixel counts as one transparent pixel at its position.
  const auto extent = [](const Box& b) { return b.width == 0 ? Box{0, 0, 1, 1} : b; };
  const Box te = extent(tb), be = extent(bb);
  const int64_t tx = int64_t{top.x} + te.left, ty = int64_t{top.y} + te.top;
  const int64_t bx = int64_t{bottom.x} + be.left, by = int64_t{bottom.y} + be.top;
  const int64_t x = std::min(tx, bx), y = std::min(ty, by);
  const int64_t width = std::max(tx + te.width, bx + be.width) - x;
  const int64_t height = std::max(ty + te.height, by + be.height) - y;
  uint32_t bytes = 0;
  if (width > kMaxComposedSide || height > kMaxComposedSide || !PictureByteCount(width, height, bytes) ||
      x > std::numeric_limits<int32_t>::max() || y > std::numeric_limits<int32_t>::max())
    return false;
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);

  // The bottom picture laid out on the result, then the top blended over it
  // (transparent pixels where it has none).
  KaMemStream result;
  if (!result.SetSize(bytes) || result.Data() == nullptr) return false;
  uint8_t* base = result.Data();
  std::memset(base, 0, bytes);
  const size_t stride = size_t{w} * 4;
  const auto at = [&](int64_t px, int64_t py) { return base + static_cast<size_t>(py - y) * stride + (px - x) * 4; };
  for (uint32_t row = 0; row < bb.height; ++row) {
    const uint8_t* from = bottom.pixels.Data() + (size_t{bb.top + row} * bottom.width + bb.left) * 4;
    std::memcpy(at(bx, by + row), from, size_t{bb.width} * 4);
  }
  const BlendTables& t = Tables();
  const std::vector<uint8_t> clear(stride, 0);
  const int64_t topLeft = tx - x, topRight = topLeft + tb.width;
  for (uint32_t row = 0; row < h; ++row) {
    uint8_t* line = base + size_t{row} * stride;
    const int64_t topRow = int64_t{row} + y - ty;
    if (tb.width == 0 || topRow < 0 || topRow >= tb.height) {
      BlendRun(line, clear.data(), w, t);
      continue;
    }
    const uint8_t* from = top.pixels.Data() + (size_t(tb.top + topRow) * top.width + tb.left) * 4;
    BlendRun(line, clear.data(), static_cast<uint32_t>(topLeft), t);
    BlendRun(line + topLeft * 4, from, tb.width, t);
    BlendRun(line + topRight * 4, clear.data(), static_cast<uint32_t>(w - topRight), t);
  }
  out.pixels = std::move(result);
  out.pixels.Seek(0, kSeekBegin);
  out.width = w;
  out.height = h;
  out.x = static_cast<int32_t>(x);
  out.y = static_cast<int32_t>(y);
  return true;
}
