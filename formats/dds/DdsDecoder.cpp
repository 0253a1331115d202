/*
 * Locks the whole DDS file as bytes, checks the header, then decodes the top surface into `pixels`
 * as 0xAARRGGBB words, whose little-endian bytes are B, G, R, A. Uncompressed data is converted
 * pixel by pixel through the mask table, and FourCC formats 4x4 block by block. Each block builds
 * a colour palette and/or a value table and ORs one entry of each per pixel; an AVX2 routine does
 * this when the CPU reports it. Every refusal goes through one lambda that empties the picture and
 * sets `error`.
 */
#include "formats/dds/DdsDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/cpu/CpuFeatures.h"
#include "formats/pixel/PictureSize.h"
#include "formats/reason/FormatReasons.h"

#ifdef ZAN_X86_64
#include <immintrin.h>
#endif

namespace {

// 4-byte magic plus the 124-byte header; surface data starts right after.
constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;

constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// The top byte is widened first: promoted to int, a byte of 128 or more shifted by 24 would
// overflow a signed int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t U16(const uint8_t* p) { return p[0] | p[1] << 8; }

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// --- Block formats --------------------------------------------------------

enum class BlockKind { kDxt1, kExplicitAlpha, kInterpolatedAlpha, kRxgb, kAti1, kAti2 };

struct BlockFormat {
  uint32_t fourCC;
  BlockKind kind;
  uint32_t bytes;
};

// `bytes` is the size of one 4x4 block, used both for the data-length check and to step through
// the blocks.
constexpr BlockFormat kBlockFormats[] = {
    {FourCC("DXT1"), BlockKind::kDxt1, 8},
    {FourCC("DXT2"), BlockKind::kExplicitAlpha, 16},
    {FourCC("DXT3"), BlockKind::kExplicitAlpha, 16},
    {FourCC("DXT4"), BlockKind::kInterpolatedAlpha, 16},
    {FourCC("DXT5"), BlockKind::kInterpolatedAlpha, 16},
    {FourCC("RXGB"), BlockKind::kRxgb, 16},
    {FourCC("ATI1"), BlockKind::kAti1, 8},
    {FourCC("ATI2"), BlockKind::kAti2, 16},
};

// Widens 5- and 6-bit channels by repeating their top bits below, so 0 stays 0 and the maximum
// reaches 255: red 31 gives 248 | 7 = 255.
uint32_t Expand565(uint32_t c) {
  const uint32_t r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
  return Pack(0xFF, r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
}

uint32_t Channel(uint32_t color, int shift) { return (color >> shift) & 0xFF; }

// Per colour channel (a + b) combination weighted wa:wb, divided by wa + wb
// (constants, so that the divisions become multiplications).
template <uint32_t wa, uint32_t wb>
uint32_t Blend(uint32_t a, uint32_t b) {
  // Example: Blend<2, 1> of red 255 and red 0 gives (510 + 0) / 3 = 170. Alpha is always opaque
  // here, so transparent entries are set separately.
  constexpr uint32_t d = wa + wb;
  return Pack(0xFF, (wa * Channel(a, 16) + wb * Channel(b, 16)) / d, (wa * Channel(a, 8) + wb * Channel(b, 8)) / d,
              (wa * Channel(a, 0) + wb * Channel(b, 0)) / d);
}

// The four colours of an 8-byte colour block. Only DXT1 knows the
// three-colour mode with transparent black (c0 <= c1); the formats that carry
// alpha beside their colour block always interpolate four colours.
void ColorPalette(const uint8_t* p, bool dxt1, uint32_t palette[4]) {
  const uint32_t c0 = U16(p), c1 = U16(p + 2);
  palette[0] = Expand565(c0);
  palette[1] = Expand565(c1);
  // The comparison is on the raw 16-bit end colours, before expansion.
  if (c0 > c1 || !dxt1) {
    palette[2] = Blend<2, 1>(palette[0], palette[1]);
    palette[3] = Blend<1, 2>(palette[0], palette[1]);
  } else {
    palette[2] = Blend<1, 1>(palette[0], palette[1]);
    // Zero is transparent black: alpha and all colour bits 0.
    palette[3] = 0;
  }
}

// The value table of an 8-byte block of one channel interpolated between two
// end values (DXT5 alpha, ATI1, each half of ATI2), each value shifted left
// by `shift`; the 48 bits of 3-bit indices go to `bits`.
void InterpolatedTable(const uint8_t* p, int shift, uint32_t table[8], uint64_t& bits) {
  const uint32_t a0 = p[0], a1 = p[1];
  table[0] = a0 << shift;
  table[1] = a1 << shift;
  if (a0 > a1) {
    // Eight-value mode: a0 = 200, a1 = 60 gives table[2] = (6 * 200 + 60) / 7 = 180 and table[7] =
    // (200 + 6 * 60) / 7 = 80.
    for (uint32_t i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7 << shift;
  } else {
    // Six-value mode: a0 = 60, a1 = 200 gives table[2] = (4 * 60 + 200) / 5 = 88; entries 6 and 7
    // are fixed at 0 and 255.
    for (uint32_t i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5 << shift;
    table[6] = 0;
    table[7] = 255u << shift;
  }
  uint64_t v = 0;
  std::memcpy(&v, p, 8);  // the program runs on little-endian machines
  // Dropping the two end-value bytes leaves sixteen 3-bit indices, pixel 0 in the lowest bits.
  bits = v >> 16;
}

// Writes pixel i (0-15, rows of four) of a block to
// out[(i / 4) * stride + i % 4].
template <typename Pixel>
void PutBlock(uint32_t* out, size_t stride, Pixel pixel) {
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      const uint32_t v = pixel(row * 4 + col);
      std::memcpy(out + row * stride + col, &v, 4);
    }
  }
}

#ifdef ZAN_X86_64
// PutIndexed for eight pixels at a time: both tables fit a vector, so each
// lookup is one permutation.
__attribute__((target("avx2"))) void PutIndexedAvx2(const uint32_t palette[4], uint32_t colorBits,
                                                    const uint32_t table[8], uint64_t bits, uint32_t* out,
                                                    size_t stride) {
  // Colour indices are masked to 2 bits, so only lanes 0-3 are ever selected; lanes 4-7 are
  // padding.
  const __m256i colors = _mm256_setr_epi32(static_cast<int>(palette[0]), static_cast<int>(palette[1]),
                                           static_cast<int>(palette[2]), static_cast<int>(palette[3]), 0, 0, 0, 0);
  const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table));
  // Lane j shifts by 2 * j for colour indices and 3 * j for value indices, so eight lanes pull out
  // the indices of eight consecutive pixels.
  const __m256i colorShifts = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
  const __m256i valueShifts = _mm256_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21);
  // Half 0 covers pixels 0-7 (rows 0 and 1); half 1 moves on by 16 colour bits and 24 value bits
  // to pixels 8-15.
  for (int half = 0; half < 2; ++half) {
    const __m256i c = _mm256_and_si256(
        _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(colorBits >> (16 * half))), colorShifts),
        _mm256_set1_epi32(3));
    const __m256i v = _mm256_and_si256(
        _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(bits >> (24 * half))), valueShifts),
        _mm256_set1_epi32(7));
    const __m256i pixels =
        _mm256_or_si256(_mm256_permutevar8x32_epi32(colors, c), _mm256_permutevar8x32_epi32(values, v));
    uint32_t* rows = out + 2 * half * stride;
    // The low four lanes are the first row of the pair, the high four the next row, each stored at
    // its own stride.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows), _mm256_castsi256_si128(pixels));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + stride), _mm256_extracti128_si256(pixels, 1));
  }
}
#endif

// Writes a block whose pixel i is palette[its colour block index] OR
// table[its 3-bit index]: `colors` is the colour block, `bits` the 48 bits of
// 3-bit indices.
void PutIndexed(const uint32_t palette[4], const uint8_t* colors, const uint32_t table[8], uint64_t bits,
                uint32_t* out, size_t stride) {
  // The 32 bits after the two end colours hold the 2-bit colour indices, pixel 0 lowest.
  const uint32_t colorBits = U32(colors + 4);
#ifdef ZAN_X86_64
  if (CpuHasAvx2()) return PutIndexedAvx2(palette, colorBits, table, bits, out, stride);
#endif
  PutBlock(out, stride, [&](int i) { return palette[(colorBits >> (2 * i)) & 3] | table[(bits >> (3 * i)) & 7]; });
}

// Decodes one block: pixel i (0-15, rows of four) goes to
// out[(i / 4) * stride + i % 4], as 0xAARRGGBB.
void DecodeBlock(const uint8_t* p, BlockKind kind, uint32_t* out, size_t stride) {
  // table starts zeroed so DXT1, which has no value block, can pass it with bits 0: every pixel
  // ORs in table[0] = 0 and keeps its palette colour.
  uint32_t palette[4], table[8] = {}, other[8];
  uint64_t bits = 0, otherBits = 0;
  switch (kind) {
    case BlockKind::kDxt1:
      ColorPalette(p, true, palette);
      PutIndexed(palette, p, table, 0, out, stride);
      return;
    case BlockKind::kExplicitAlpha:
      ColorPalette(p + 8, false, palette);
      PutBlock(out, stride, [&](int i) {
        // Two 4-bit alphas per byte, even pixel in the low nibble; a << 4 | a stretches 15 to 255.
        const uint32_t a = (p[i / 2] >> (4 * (i & 1))) & 0xF;
        // Colour indices start 4 bytes into the colour block at p + 8, one byte per row.
        return (palette[(p[12 + i / 4] >> (2 * (i % 4))) & 3] & 0x00FFFFFF) | (a << 4 | a) << 24;
      });
      return;
    case BlockKind::kInterpolatedAlpha:
      InterpolatedTable(p, 24, table, bits);
      ColorPalette(p + 8, false, palette);
      // The palette's opaque alpha is cleared so the table, shifted to bits 24-31, alone supplies
      // alpha.
      for (uint32_t& c : palette) c &= 0x00FFFFFF;
      PutIndexed(palette, p + 8, table, bits, out, stride);
      return;
    case BlockKind::kRxgb:
      // RXGB keeps red in the alpha block: red and alpha change places.
      InterpolatedTable(p, 16, table, bits);
      ColorPalette(p + 8, false, palette);
      // The colour's red byte moves up into the alpha bits and its red bits become 0. The table,
      // shifted by 16, fills that red position.
      for (uint32_t& c : palette) c = (c & 0x00FF0000) << 8 | (c & 0x0000FFFF);
      PutIndexed(palette, p + 8, table, bits, out, stride);
      return;
    case BlockKind::kAti1:
      InterpolatedTable(p, 0, table, bits);
      PutBlock(out, stride, [&](int i) {
        const uint32_t v = table[(bits >> (3 * i)) & 7];
        return Pack(0xFF, v, v, v);
      });
      return;
    case BlockKind::kAti2:
      InterpolatedTable(p, 16, table, bits);
      // The first block becomes red (shift 16) and the second green (shift 8); blue stays 0 and
      // alpha is forced opaque.
      InterpolatedTable(p + 8, 8, other, otherBits);
      PutBlock(out, stride,
               [&](int i) { return 0xFF000000 | table[(bits >> (3 * i)) & 7] | other[(otherBits >> (3 * i)) & 7]; });
      return;
  }
}

// --- Uncompressed layouts -------------------------------------------------

enum class Layout { kUnknown, kA8R8G8B8, kX8R8G8B8, kA8B8G8R8, kX8B8G8R8, kA1R5G5B5, kX1R5G5B5, kA4R4G4B4, kX4R4G4B4, kR8G8B8, kR5G6B5 };

struct LayoutMasks {
  Layout layout;
  uint32_t bits, red, green, blue, alpha;
};

// An uncompressed layout is accepted only when the bit count and all four masks equal one row
// here. No two rows are equal, so at most one matches.
constexpr LayoutMasks kLayouts[] = {
    {Layout::kA8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {Layout::kX8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {Layout::kA8B8G8R8, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {Layout::kX8B8G8R8, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {Layout::kA1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {Layout::kX1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {Layout::kA4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {Layout::kX4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {Layout::kR8G8B8, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {Layout::kR5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0},
};

// Moves the masked bits down to bit 0: mask 0x03E0 has 5 trailing zeros, so value 0x03E0 gives 31.
// A zero mask gives 0.
uint32_t Extract(uint32_t value, uint32_t mask) { return mask ? (value & mask) >> std::countr_zero(mask) : 0; }

// One pixel of a masked layout as 0xAARRGGBB. Alpha comes from the alpha mask
// when the header says alpha is present and the layout has an alpha mask;
// otherwise the pixel is opaque.
uint32_t ConvertMasked(uint32_t value, const LayoutMasks& m, bool alphaPresent) {
  uint32_t r = Extract(value, m.red), g = Extract(value, m.green), b = Extract(value, m.blue);
  uint32_t a = alphaPresent && m.alpha ? Extract(value, m.alpha) : 0xFF;
  switch (m.layout) {
    case Layout::kA1R5G5B5:
      // One-bit alpha: a set bit gives 255, a clear bit 0.
      a = a ? 0xFF : 0;
      [[fallthrough]];
    case Layout::kX1R5G5B5:
      // Example: 31 * 255 / 31 = 255 and 16 * 255 / 31 = 131.
      r = r * 255 / 31, g = g * 255 / 31, b = b * 255 / 31;
      break;
    case Layout::kR5G6B5:
      r = r * 255 / 31, g = g * 255 / 63, b = b * 255 / 31;
      break;
    case Layout::kA4R4G4B4:
      // Only alpha taken from the mask is rescaled; the opaque 0xFF default would otherwise become
      // 255 * 255 / 15 = 4335 and spill past its byte.
      if (alphaPresent) a = a * 255 / 15;
      [[fallthrough]];
    case Layout::kX4R4G4B4:
      r = r * 255 / 15, g = g * 255 / 15, b = b * 255 / 15;
      break;
    default:
      break;
  }
  return Pack(a, r, g, b);
}

}  // namespace

bool DdsDecoder::Load(KaIStream& source) { return Decode(source, std::nullopt); }

bool DdsDecoder::Load(KaIStream& source, uint32_t expectedWidth, uint32_t expectedHeight) {
  return Decode(source, Size{expectedWidth, expectedHeight});
}

bool DdsDecoder::Decode(KaIStream& source, std::optional<Size> expected) {
  // Each call starts from an empty result, so nothing from an earlier load survives any path.
  pixels.Clear();
  width = height = 0;
  error.clear();
  auto fail = [this](std::string why) {
    pixels.Clear();
    width = height = 0;
    error = std::move(why);
    return false;
  };
  if (!source.Open()) return fail(Reason(reasons::kDdsCannotOpen));
  const uint32_t size = source.GetSize();
  if (size < kHeaderBytes) return fail(Reason(reasons::kDdsHeaderIncomplete));
  const uint8_t* file = source.Lock(0, size, kLockRead);
  if (!file) return fail(Reason(reasons::kDdsCannotRead));
  // Unlocks the source on every return after a successful Lock, refusals included.
  struct Unlocker {
    KaIStream& s;
    ~Unlocker() { s.Unlock(); }
  } unlocker{source};

  // The magic, then the header-size field (124) and the pixel-format-size field (32).
  if (U32(file) != FourCC("DDS ") || U32(file + 4) != 124 || U32(file + 76) != 32)
    return fail(Reason(reasons::kNotDds));
  const uint32_t headerFlags = U32(file + 8);
  const uint32_t formatFlags = U32(file + 80);
  const uint32_t fourCC = U32(file + 84);
  if ((formatFlags & kPixelFourCC) && fourCC == FourCC("DX10")) return fail(Reason(reasons::kDdsDx10));
  const uint32_t h = U32(file + 12), w = U32(file + 16);
  if (expected && (w != expected->width || h != expected->height)) return fail(Reason(reasons::kDdsWrongSize));
  uint32_t bytes = 0;
  if (!PictureByteCount(w, h, bytes)) return fail(Reason(reasons::kDdsTooLarge));
  const uint8_t* data = file + kHeaderBytes;
  // size is at least 128 here, so this cannot wrap.
  const uint64_t dataSize = size - kHeaderBytes;

  if (formatFlags & kPixelRgb) {
    const uint32_t bitCount = U32(file + 88);
    const LayoutMasks* found = nullptr;
    for (const LayoutMasks& m : kLayouts) {
      if (m.bits == bitCount && m.red == U32(file + 92) && m.green == U32(file + 96) && m.blue == U32(file + 100) &&
          m.alpha == U32(file + 104)) {
        found = &m;
      }
    }
    width = w, height = h;
    // An unknown RGB layout or a zero-byte picture is accepted with width and height set and no
    // pixels.
    if (!found || bytes == 0) return true;
    // Example: 24 bits and width 5 give (120 + 7) / 8 = 15 bytes.
    const uint64_t rowBytes = (uint64_t{bitCount} * w + 7) / 8;
    const uint64_t stride = (headerFlags & kFlagPitch) ? U32(file + 20) : rowBytes;
    // Rows may lie further apart than their pixels, never closer: a shorter
    // pitch would make a few bytes fill a picture of any height.
    if (stride < rowBytes) return fail(Reason(reasons::kDdsPitchTooShort));
    // The last row needs only rowBytes, not a full stride. Example: h = 3, stride 16, rowBytes 15
    // need 2 * 16 + 15 = 47 bytes.
    if (uint64_t{h - 1} * stride + rowBytes > dataSize) return fail(Reason(reasons::kDdsDataEndsEarly));
    uint8_t* out = pixels.Lock(0, bytes, kLockWrite);
    if (!out) return fail(Reason(reasons::kOutOfMemory));
    // Every listed layout has 16, 24 or 32 bits, so this is 2, 3 or 4.
    const uint32_t pixelBytes = bitCount / 8;
    const bool alphaPresent = formatFlags & kPixelAlpha;
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = data + y * stride;
      uint8_t* dst = out + uint64_t{y} * w * 4;
      // A8R8G8B8's little-endian bytes already read B, G, R, A, so its rows are copied as they
      // stand, alpha byte included.
      if (found->layout == Layout::kA8R8G8B8) {
        std::memcpy(dst, row, size_t{w} * 4);
        continue;
      }
      for (uint32_t x = 0; x < w; ++x, row += pixelBytes, dst += 4) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < pixelBytes; ++i) value |= uint32_t{row[i]} << (8 * i);
        const uint32_t pixel = ConvertMasked(value, *found, alphaPresent);
        std::memcpy(dst, &pixel, 4);
      }
    }
    pixels.Seek(0, kSeekBegin);
    return true;
  }

  const BlockFormat* format = nullptr;
  if (formatFlags & kPixelFourCC) {
    for (const BlockFormat& f : kBlockFormats) {
      if (f.fourCC == fourCC) format = &f;
    }
  }
  if (!format) return fail(Reason(reasons::kDdsUnsupportedFormat));
  width = w, height = h;
  if (bytes == 0) return true;
  // Rounded up: width 5 needs 2 block columns.
  const uint64_t blocksX = (uint64_t{w} + 3) / 4, blocksY = (uint64_t{h} + 3) / 4;
  // Example: a 5x3 DXT1 picture needs 2 * 1 * 8 = 16 bytes after the header.
  if (blocksX * blocksY * format->bytes > dataSize) return fail(Reason(reasons::kDdsDataEndsEarly));
  uint8_t* out = pixels.Lock(0, bytes, kLockWrite);
  if (!out) return fail(Reason(reasons::kOutOfMemory));
  const uint8_t* block = data;
  uint32_t clipped[16];
  for (uint64_t by = 0; by < blocksY; ++by) {
    // Rows of this block that lie inside the picture: 3 for the only block row of a 3-high
    // picture.
    const uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(4, h - by * 4));
    for (uint64_t bx = 0; bx < blocksX; ++bx, block += format->bytes) {
      // Byte offset of the block's top-left pixel: row by * 4, column bx * 4, 4 bytes per pixel.
      uint8_t* at = out + ((by * 4) * w + bx * 4) * 4;
      const uint32_t cols = static_cast<uint32_t>(std::min<uint64_t>(4, w - bx * 4));
      // Whole blocks go straight into the picture, edge blocks through a copy.
      if (rows == 4 && cols == 4) {
        DecodeBlock(block, format->kind, reinterpret_cast<uint32_t*>(at), w);
        continue;
      }
      // Edge blocks decode into a 4x4 scratch, and only the rows and columns inside the picture
      // are copied. With width 5, the last block column copies 1 column, so nothing is written
      // past the right or bottom edge.
      DecodeBlock(block, format->kind, clipped, 4);
      for (uint32_t r = 0; r < rows; ++r) std::memcpy(at + uint64_t{r} * w * 4, clipped + r * 4, cols * 4);
    }
  }
  pixels.Seek(0, kSeekBegin);
  return true;
}
