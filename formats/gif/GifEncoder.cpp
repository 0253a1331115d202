#include "formats/gif/GifEncoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "common/replace/ReplaceFileSafely.h"
#include "common/stream/KaBaseFileStream.h"
#include "common/system/FileOps.h"
#include "formats/gif/GifLzw.h"
#include "formats/gif/OctreeQuantizer.h"

namespace {

constexpr uint32_t kMaxSide = 0xFFFF;
constexpr uint32_t kMaxDelay = 0xFFFF;

bool IsSameFrame(const GifEncoder::Frame& last, const uint8_t* pixels, uint32_t width, uint32_t height,
                 uint32_t background, bool transparent, int32_t x, int32_t y) {
  return last.x == x && last.y == y && last.width == width && last.height == height &&
         last.background == background && last.transparentBackground == transparent &&
         std::memcmp(last.pixels.data(), pixels, last.pixels.size()) == 0;
}

// The frame on a screen-sized picture filled with its background colour at
// alpha 0, or the frame's own pixels when it already covers the screen.
const std::vector<uint8_t>& OnScreen(const GifEncoder::Frame& frame, uint32_t left, uint32_t top,
                                     uint32_t screenWidth, uint32_t screenHeight, std::vector<uint8_t>& canvas) {
  if (frame.width == screenWidth && frame.height == screenHeight) return frame.pixels;
  canvas.resize(size_t{screenWidth} * screenHeight * 4);
  const uint8_t fill[4] = {static_cast<uint8_t>(frame.background), static_cast<uint8_t>(frame.background >> 8),
                           static_cast<uint8_t>(frame.background >> 16), 0};
  for (size_t i = 0; i < canvas.size(); i += 4) std::memcpy(&canvas[i], fill, 4);
  const size_t row = size_t{frame.width} * 4;
  for (uint32_t r = 0; r < frame.height; ++r) {
    std::memcpy(&canvas[((size_t{top} + r) * screenWidth + left) * 4], &frame.pixels[r * row], row);
  }
  return canvas;
}

uint8_t Log2(uint32_t powerOfTwo) {
  uint8_t n = 0;
  while ((1u << n) < powerOfTwo) ++n;
  return n;
}

class ByteWriter {
 public:
  void Byte(uint8_t b) { bytes_.push_back(b); }
  void U16(uint32_t v) {
    Byte(static_cast<uint8_t>(v));
    Byte(static_cast<uint8_t>(v >> 8));
  }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<uint8_t>& Data() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

int GifEncoder::AddFrame(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t background,
                         uint32_t delayMs, int32_t x, int32_t y) {
  if (!pixels || width == 0 || height == 0) return -1;
  if (width > kMaxSide || height > kMaxSide) return -2;
  if (x < std::numeric_limits<int16_t>::min() || x > std::numeric_limits<int16_t>::max() ||
      y < std::numeric_limits<int16_t>::min() || y > std::numeric_limits<int16_t>::max()) {
    return -2;
  }
  const uint32_t delay = std::min(delayMs / 10, kMaxDelay);
  const bool transparent = (background >> 24) == 0;
  const uint32_t rgb = background & 0xFFFFFF;
  encoded_ = false;
  if (!frames_.empty() && IsSameFrame(frames_.back(), pixels, width, height, rgb, transparent, x, y)) {
    frames_.back().delay = static_cast<uint16_t>(std::min(frames_.back().delay + delay, kMaxDelay));
    return 0;
  }
  try {
    Frame frame;
    frame.pixels.assign(pixels, pixels + size_t{width} * height * 4);
    frame.background = rgb;
    frame.width = width;
    frame.height = height;
    frame.x = x;
    frame.y = y;
    frame.delay = static_cast<uint16_t>(delay);
    frame.transparentBackground = transparent;
    frames_.push_back(std::move(frame));
  } catch (const std::bad_alloc&) {
    return -2;
  }
  return 0;
}

int GifEncoder::EncodeFrames() {
  encoded_ = false;
  if (frames_.empty()) return -1;
  int32_t minX = std::numeric_limits<int32_t>::max(), minY = std::numeric_limits<int32_t>::max();
  for (const Frame& f : frames_) {
    minX = std::min(minX, f.x);
    minY = std::min(minY, f.y);
  }
  int64_t width = 0, height = 0;
  for (const Frame& f : frames_) {
    width = std::max<int64_t>(width, int64_t{f.x} - minX + f.width);
    height = std::max<int64_t>(height, int64_t{f.y} - minY + f.height);
  }
  if (width > kMaxSide || height > kMaxSide) return -2;
  screenWidth_ = static_cast<uint32_t>(width);
  screenHeight_ = static_cast<uint32_t>(height);

  std::vector<uint8_t> canvas;
  for (Frame& f : frames_) {
    try {
      const std::vector<uint8_t>& picture = OnScreen(f, static_cast<uint32_t>(f.x - minX),
                                                     static_cast<uint32_t>(f.y - minY), screenWidth_, screenHeight_, canvas);
      const uint32_t background = f.background | (f.transparentBackground ? 0 : 0xFF000000u);
      QuantizedFrame q = OctreeQuantizer::Quantize(picture.data(), screenWidth_, screenHeight_, background);
      f.imageData = EncodeGifImageData(q.indices.data(), q.indices.size());
      f.palette = std::move(q.palette);
      f.paletteCount = q.paletteCount;
      f.transparentIndex = q.transparentIndex;
      f.transparent = q.transparent;
    } catch (const std::bad_alloc&) {
      return -2;
    }
  }
  encoded_ = true;
  return 0;
}

int GifEncoder::Write(KaIStream& out) const {
  if (frames_.empty() || !encoded_) return -1;
  ByteWriter w;
  const Frame& first = frames_.front();
  w.Bytes("GIF89a", 6);
  w.U16(screenWidth_);
  w.U16(screenHeight_);
  w.Byte(static_cast<uint8_t>(0xF0 | (Log2(first.paletteCount) - 1)));
  w.Byte(first.transparentIndex);
  w.Byte(0);
  w.Bytes(first.palette.data(), first.palette.size());
  if (frames_.size() > 1) {
    w.Bytes("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01", 16);
    w.U16(0);
    w.Byte(0);
  }
  for (const Frame& f : frames_) {
    w.Bytes("\x21\xF9\x04", 3);
    w.Byte(f.transparent ? 0x09 : 0x08);
    w.U16(f.delay);
    w.Byte(f.transparentIndex);
    w.Byte(0);
    w.Byte(0x2C);
    w.U16(0);
    w.U16(0);
    w.U16(screenWidth_);
    w.U16(screenHeight_);
    if (&f == &first) {
      w.Byte(0);
    } else {
      w.Byte(static_cast<uint8_t>(0x80 | (Log2(f.paletteCount) - 1)));
      w.Bytes(f.palette.data(), f.palette.size());
    }
    w.Bytes(f.imageData.data(), f.imageData.size());
  }
  w.Byte(0x3B);
  const std::vector<uint8_t>& bytes = w.Data();
  if (bytes.size() > kStreamRest) return -2;
  return out.Write(bytes.data(), static_cast<uint32_t>(bytes.size())) ? 0 : -2;
}

int GifEncoder::WriteFile(const std::u16string& path) const {
  if (frames_.empty() || !encoded_) return -1;
  if (path.empty() || !CreateParentFolder(path)) return -2;
  const bool written = ReplaceFileSafely(path, [this](KaBaseFileStream& out, std::string&) { return Write(out) == 0; });
  return written ? 0 : -2;
}
