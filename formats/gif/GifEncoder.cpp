/*
 * Builds GIF89a files one frame at a time while holding at most one compressed frame. AddFrame
 * quantises the picture with OctreeQuantizer and LZW-encodes the indices at once. If the new frame
 * looks the same as the held one, only the held frame's delay grows, as Repeat does. Otherwise
 * WriteHeld writes out the held frame and the new frame takes its place. The first write also
 * emits the header, the logical screen and the global table, plus the loop extension when more
 * frames follow. Later frames carry local tables. Once a write fails, failed_ stays set and every
 * later call returns -3.
 */
#include "formats/gif/GifEncoder.h"

#include <algorithm>
#include <new>

#include "formats/gif/OctreeQuantizer.h"

namespace {

// This is the largest side the 16-bit fields of a GIF can hold.
constexpr uint32_t kMaxSide = 0xFFFF;
// The delay is stored in hundredths of a second in 16 bits.
constexpr uint32_t kMaxDelay = 0xFFFF;
// The octree, the LZW dictionary and the palettes of one frame, at most.
constexpr uint64_t kFrameOverhead = uint64_t{4} << 20;

// Gives the smallest n with 2^n >= the value, for example 256 gives 8 and 2 gives 1. The
// table-size field stores n - 1.
uint8_t Log2(uint32_t powerOfTwo) {
  uint8_t n = 0;
  while ((1u << n) < powerOfTwo) ++n;
  return n;
}

// The most bytes the image data of a screen of `pixels` pixels takes: a
// code of at most 12 bits per index (and a few more codes at each
// dictionary reset), a length byte per 255 bytes, and a piece not full.
uint64_t ImageDataBound(uint64_t pixels) {
  // Here 3/2 byte per pixel is a 12-bit code per index. For 65536 pixels: 98304 + 32 + 16 = 98352
  // codes, then 98352 + 385 + 16 + 65536 = 164289.
  const uint64_t codes = pixels * 3 / 2 + pixels / 2000 + 16;
  return codes + codes / 255 + 16 + (uint64_t{256} << 8);
}

// Collects the header and descriptor bytes in memory so they reach the stream in one Write. U16
// writes least significant byte first, as GIF requires.
class BlockWriter {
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
  bool WriteTo(KaIStream& out) const { return out.Write(bytes_.data(), static_cast<uint32_t>(bytes_.size())); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

// Sides are capped at kMaxSide + 1, so a huge size cannot overflow the addition and still fails
// Fits. For example, (5,5,10,10) and then (0,10,10,10) give 0..15 by 5..20, which is a 15 x 15
// screen.
void GifScreen::Include(int64_t x, int64_t y, uint64_t width, uint64_t height) {
  left_ = std::min(left_, x);
  top_ = std::min(top_, y);
  right_ = std::max(right_, x + static_cast<int64_t>(std::min<uint64_t>(width, kMaxSide + 1)));
  bottom_ = std::max(bottom_, y + static_cast<int64_t>(std::min<uint64_t>(height, kMaxSide + 1)));
}

bool GifScreen::Fits() const {
  // With nothing included, the initial max and min make right_ > left_ false.
  return right_ > left_ && bottom_ > top_ && right_ - left_ <= kMaxSide && bottom_ - top_ <= kMaxSide;
}

// The delay is not compared, so frames that differ only in delay merge.
bool GifEncoder::Frame::LooksAs(const Frame& other) const {
  return paletteCount == other.paletteCount && transparent == other.transparent &&
         transparentIndex == other.transparentIndex && palette == other.palette && image == other.image;
}

GifEncoder::GifEncoder(KaIStream& out, uint32_t screenWidth, uint32_t screenHeight)
    : out_(out), screenWidth_(screenWidth), screenHeight_(screenHeight) {}

uint64_t GifEncoder::FrameBytes(uint32_t screenWidth, uint32_t screenHeight) {
  // pixels counts one index byte per screen pixel, held while quantising. For 256 x 256 the result
  // is 65536 + 164289 + 4194304.
  const uint64_t pixels = uint64_t{screenWidth} * screenHeight;
  return pixels + ImageDataBound(pixels) + kFrameOverhead;
}

uint64_t GifEncoder::HeldBytes() const { return held_ ? held_->image.size() + held_->palette.size() : 0; }

int GifEncoder::AddFrame(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t background,
                         uint32_t delayMs, uint32_t x, uint32_t y) {
  if (failed_) return -3;
  if (!pixels || width == 0 || height == 0) return -1;
  // The constructor accepts any screen size, so an oversized screen is refused here. The 64-bit
  // sums keep x + width from wrapping.
  if (screenWidth_ > kMaxSide || screenHeight_ > kMaxSide || uint64_t{x} + width > screenWidth_ ||
      uint64_t{y} + height > screenHeight_) {
    return -2;
  }
  // Truncates to hundredths of a second, for example 127 ms becomes 12.
  const auto delay = static_cast<uint16_t>(std::min(delayMs / 10, kMaxDelay));
  Frame frame;
  try {
    QuantizedFrame q =
        OctreeQuantizer::Quantize(PlacedPixels{pixels, width, height, x, y, screenWidth_, screenHeight_}, background);
    frame.image = EncodeGifImageData(q.indices.data(), q.indices.size());
    // Releases the index buffer as soon as it is compressed.
    q.indices = {};
    frame.palette = std::move(q.palette);
    frame.paletteCount = q.paletteCount;
    frame.transparent = q.transparent;
    frame.transparentIndex = q.transparentIndex;
    frame.delay = delay;
  } catch (const std::bad_alloc&) {
    return -2;
  }
  if (held_ && held_->LooksAs(frame)) return Repeat(delayMs);
  // A second distinct frame means more than one frame, so the first write carries the loop
  // extension.
  if (held_ && !WriteHeld(true)) return -3;
  held_ = std::move(frame);
  return 0;
}

int GifEncoder::Repeat(uint32_t delayMs) {
  if (failed_) return -3;
  if (!held_) return -1;
  // The sum is formed in 32 bits and then capped. For example, 40010 plus 40000 gives 65535.
  held_->delay = static_cast<uint16_t>(std::min(held_->delay + std::min(delayMs / 10, kMaxDelay), kMaxDelay));
  return 0;
}

bool GifEncoder::WriteHeld(bool loops) {
  const Frame& f = *held_;
  BlockWriter w;
  const bool first = !started_;
  if (first) {
    w.Bytes("GIF89a", 6);
    w.U16(screenWidth_);
    w.U16(screenHeight_);
    // The top bits mark a global table with full colour resolution, and the low bits give the
    // table size.
    w.Byte(static_cast<uint8_t>(0xF0 | (Log2(f.paletteCount) - 1)));
    w.Byte(f.transparentIndex);
    w.Byte(0);
    w.Bytes(f.palette.data(), f.palette.size());
    if (loops) {
      // The application extension with loop count 0 loops endlessly, followed by the block
      // terminator.
      w.Bytes("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01", 16);
      w.U16(0);
      w.Byte(0);
    }
  }
  w.Bytes("\x21\xF9\x04", 3);
  // Disposal 2 restores the background after the frame, and bit 0 marks transparentIndex as
  // transparent.
  w.Byte(f.transparent ? 0x09 : 0x08);
  w.U16(f.delay);
  w.Byte(f.transparentIndex);
  w.Byte(0);
  w.Byte(0x2C);
  w.U16(0);
  w.U16(0);
  w.U16(screenWidth_);
  w.U16(screenHeight_);
  // The first frame uses the global table, so it has no local table.
  if (first) {
    w.Byte(0);
  } else {
    w.Byte(static_cast<uint8_t>(0x80 | (Log2(f.paletteCount) - 1)));
    w.Bytes(f.palette.data(), f.palette.size());
  }
  started_ = true;
  // failed_ latches even though started_ is already set, so the stream may hold part of a frame.
  if (!w.WriteTo(out_) || !f.image.WriteTo(out_)) failed_ = true;
  held_.reset();
  return !failed_;
}

int GifEncoder::Finish() {
  if (failed_) return -3;
  if (!held_) return -1;
  const uint8_t trailer = 0x3B;
  // Passing loops false here means a file whose only frame is written at Finish has no loop
  // extension. Because held_ is then empty, a second Finish returns -1.
  if (!WriteHeld(false) || !out_.Write(&trailer, 1)) {
    failed_ = true;
    return -3;
  }
  return 0;
}
