/*
 * Converts pixels between three 16-bit formats and the 32-bit B, G, R, A layout, and reorders the
 * channels of single colours. Each direction picks a per-pixel expand or reduce function by format
 * code and runs it over the whole buffer through a loop template. It builds the result in a memory
 * stream and hands it to ReplaceContent, which leaves the stream at position 0.
 */
#include "formats/pixel/PixelFormat.h"

#include <array>
#include <cstring>
#include <utility>

#include "common/stream/KaMemStream.h"
#include "formats/pixel/ReplaceContent.h"

namespace {

struct Channels {
  uint32_t a, r, g, b;
};

// b3 is the most significant byte. 0x11223344 read as ARGB gives a 0x11, r 0x22, g 0x33 and b
// 0x44; read as RGBA it gives a 0x44.
Channels SplitColor(uint32_t c, uint32_t order) {
  const uint32_t b3 = c >> 24, b2 = (c >> 16) & 0xFF, b1 = (c >> 8) & 0xFF, b0 = c & 0xFF;
  switch (order) {
    case kColorARGB: return {b3, b2, b1, b0};
    case kColorRGBA: return {b0, b3, b2, b1};
    case kColorABGR: return {b3, b0, b1, b2};
    case kColorBGRA: return {b0, b1, b2, b3};
    default: return {0, 0, 0, 0};
  }
}

// Each argument must fit in 8 bits, or it spills into the byte above.
uint32_t Pack(uint32_t b3, uint32_t b2, uint32_t b1, uint32_t b0) { return b3 << 24 | b2 << 16 | b1 << 8 | b0; }

// The 5-bit channels of A1R5G5B5 scale by c / 31 x 255 in double precision,
// truncated, which is not the same as repeating the top bits.
constexpr std::array<uint8_t, 32> kScale5 = [] {
  std::array<uint8_t, 32> t{};
  // For c = 4 this gives trunc(32.9) = 32, where repeating the top bits would give 33.
  for (uint32_t c = 0; c < 32; ++c) t[c] = static_cast<uint8_t>(static_cast<double>(c) / 31.0 * 255.0);
  return t;
}();

uint32_t Expand4444(uint32_t v) {
  const uint32_t a = v >> 12, r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
  // A repeated nibble fills the byte: 0xA becomes 0xAA and 0xF becomes 0xFF.
  return Pack(a << 4 | a, r << 4 | r, g << 4 | g, b << 4 | b);
}

uint32_t Expand565(uint32_t v) {
  const uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
  // A full 5-bit 0x1F becomes 0xF8 | 0x07 = 0xFF, and a full 6-bit 0x3F becomes 0xFC | 0x03 =
  // 0xFF.
  return Pack(0xFF, r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
}

uint32_t Expand1555(uint32_t v) {
  // A clear alpha bit gives transparent black, whatever the colour bits hold.
  if (!(v & 0x8000)) return 0;
  return Pack(0xFF, kScale5[(v >> 10) & 0x1F], kScale5[(v >> 5) & 0x1F], kScale5[v & 0x1F]);
}

uint16_t Reduce4444(const uint8_t* p) {
  // p points at the bytes B, G, R, A, and each keeps its top 4 bits.
  return static_cast<uint16_t>((p[3] >> 4) << 12 | (p[2] >> 4) << 8 | (p[1] >> 4) << 4 | p[0] >> 4);
}

uint16_t Reduce565(const uint8_t* p) {
  return static_cast<uint16_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3);
}

uint16_t Reduce1555(const uint8_t* p) {
  // Alpha keeps only its top bit, so the bit is set for alpha 0x80 and above.
  return static_cast<uint16_t>((p[3] >> 7) << 15 | (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | p[0] >> 3);
}

template <uint32_t (*Expand)(uint32_t)>
void ExpandAll(const uint8_t* src, uint32_t count, uint8_t* dst) {
  for (uint32_t i = 0; i < count; ++i, src += 2, dst += 4) {
    // The two source bytes are read low byte first.
    const uint32_t pixel = Expand(static_cast<uint32_t>(src[0] | src[1] << 8));
    std::memcpy(dst, &pixel, 4);  // the program runs on little-endian machines
  }
}

template <uint16_t (*Reduce)(const uint8_t*)>
void ReduceAll(const uint8_t* src, uint32_t count, uint8_t* dst) {
  for (uint32_t i = 0; i < count; ++i, src += 4, dst += 2) {
    const uint16_t v = Reduce(src);
    dst[0] = static_cast<uint8_t>(v);
    dst[1] = static_cast<uint8_t>(v >> 8);
  }
}

}  // namespace

uint32_t SwizzleColor(uint32_t color, uint32_t from, uint32_t to) {
  const Channels c = SplitColor(color, from);
  switch (to) {
    case kColorARGB: return Pack(c.a, c.r, c.g, c.b);
    case kColorRGBA: return Pack(c.r, c.g, c.b, c.a);
    case kColorABGR: return Pack(c.a, c.b, c.g, c.r);
    case kColorBGRA: return Pack(c.b, c.g, c.r, c.a);
    default: return 0xFFFFFFFF;
  }
}

bool ConvertFrom32Bit(uint32_t format, KaIStream& pixels) {
  void (*reduce)(const uint8_t*, uint32_t, uint8_t*) = nullptr;
  switch (format) {
    case kPixelA4R4G4B4: reduce = ReduceAll<Reduce4444>; break;
    case kPixelR5G6B5: reduce = ReduceAll<Reduce565>; break;
    case kPixelA1R5G5B5: reduce = ReduceAll<Reduce1555>; break;
    default: return true;
  }
  if (!pixels.Open()) return false;
  const uint32_t count = pixels.GetSize() / 4;
  KaMemStream result;
  // With no whole pixel the stream is emptied, so 3 bytes become none.
  if (count == 0) return ReplaceContent(pixels, std::move(result));
  uint8_t* out = result.Lock(0, count * 2, kLockWrite);
  const uint8_t* in = pixels.Lock(0, count * 4, kLockRead);
  if (!out || !in) return false;
  reduce(in, count, out);
  // The read lock is released before the stream's content is replaced.
  pixels.Unlock();
  return ReplaceContent(pixels, std::move(result));
}

bool ConvertTo32Bit(KaIStream& stream, uint32_t format) {
  void (*expand)(const uint8_t*, uint32_t, uint8_t*) = nullptr;
  switch (format) {
    case kPixelA4R4G4B4: expand = ExpandAll<Expand4444>; break;
    case kPixelR5G6B5: expand = ExpandAll<Expand565>; break;
    case kPixelA1R5G5B5: expand = ExpandAll<Expand1555>; break;
    case kPixelA8R8G8B8: break;
    default: return false;
  }
  if (!stream.Open() || stream.GetSize() == 0) return false;
  // The 32-bit layout needs no work; only the position goes back to 0.
  if (!expand) return stream.Seek(0, kSeekBegin);
  const uint32_t count = stream.GetSize() / 2;
  // A single byte holds no whole pixel.
  if (count == 0) return false;
  // Refuses results larger than kStreamRest bytes.
  if (count > kStreamRest / 4) return false;
  KaMemStream result;
  uint8_t* out = result.Lock(0, count * 4, kLockWrite);
  if (!out) return false;
  const uint8_t* in = stream.Lock(0, count * 2, kLockRead);
  if (!in) return false;
  expand(in, count, out);
  stream.Unlock();
  return ReplaceContent(stream, std::move(result));
}
