#include "formats/png/PngRows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/cpu/CpuFeatures.h"

#ifdef ZAN_X86_64
#include <immintrin.h>
#endif

namespace {

enum Filter : uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilterCount };

uint8_t PaethPredictor(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The magnitude of a filtered byte read as a signed value, which the choice
// of filter adds up.
uint32_t Magnitude(uint8_t v) { return v < 128 ? v : 256 - v; }

// Fills bytes [from, to) of the five candidate rows (c[f] is filter f's
// row) and adds their magnitudes to sums[f]; left and upper left are 0 for
// the first pixel.
void FilterBytes(const uint8_t* row, const uint8_t* above, size_t from, size_t to, uint8_t* const c[],
                 uint64_t sums[]) {
  for (size_t i = from; i < to; ++i) {
    const int left = i >= 4 ? row[i - 4] : 0, up = above[i], upLeft = i >= 4 ? above[i - 4] : 0;
    c[kNone][i] = row[i];
    c[kSub][i] = static_cast<uint8_t>(row[i] - left);
    c[kUp][i] = static_cast<uint8_t>(row[i] - up);
    c[kAverage][i] = static_cast<uint8_t>(row[i] - (left + up) / 2);
    c[kPaeth][i] = static_cast<uint8_t>(row[i] - PaethPredictor(left, up, upLeft));
    for (int f = 0; f < kFilterCount; ++f) sums[f] += Magnitude(c[f][i]);
  }
}

#ifdef ZAN_X86_64
__attribute__((target("avx2"))) inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// FilterBytes for 32 bytes at a time from byte `from` (at least 4, so that
// every byte has its left neighbours); returns where it stopped. The Paeth
// predictor is worked out on 16-bit lanes.
__attribute__((target("avx2"))) size_t FilterBytesAvx2(const uint8_t* row, const uint8_t* above, size_t from,
                                                       size_t to, uint8_t* const c[], uint64_t sums[]) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
  __m256i sum[kFilterCount] = {zero, zero, zero, zero, zero};
  size_t i = from;
  for (; i + 32 <= to; i += 32) {
    const __m256i x = Load32(row + i), a = Load32(row + i - 4), b = Load32(above + i), cc = Load32(above + i - 4);
    // floor((a + b) / 2): the rounded-up average less the lost low bit.
    const __m256i average = _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), one));
    __m256i paeth[2];
    for (int half = 0; half < 2; ++half) {
      const __m256i a16 = half ? _mm256_unpackhi_epi8(a, zero) : _mm256_unpacklo_epi8(a, zero);
      const __m256i b16 = half ? _mm256_unpackhi_epi8(b, zero) : _mm256_unpacklo_epi8(b, zero);
      const __m256i c16 = half ? _mm256_unpackhi_epi8(cc, zero) : _mm256_unpacklo_epi8(cc, zero);
      const __m256i bc = _mm256_sub_epi16(b16, c16), ac = _mm256_sub_epi16(a16, c16);
      const __m256i pa = _mm256_abs_epi16(bc), pb = _mm256_abs_epi16(ac), pc = _mm256_abs_epi16(_mm256_add_epi16(bc, ac));
      // a when pa <= pb and pa <= pc, else b when pb <= pc, else c.
      const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
      const __m256i bOrC = _mm256_blendv_epi8(b16, c16, _mm256_cmpgt_epi16(pb, pc));
      paeth[half] = _mm256_blendv_epi8(a16, bOrC, notA);
    }
    const __m256i rows[kFilterCount] = {x, _mm256_sub_epi8(x, a), _mm256_sub_epi8(x, b), _mm256_sub_epi8(x, average),
                                        _mm256_sub_epi8(x, _mm256_packus_epi16(paeth[0], paeth[1]))};
    for (int f = 0; f < kFilterCount; ++f) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(c[f] + i), rows[f]);
      sum[f] = _mm256_add_epi64(sum[f], _mm256_sad_epu8(_mm256_abs_epi8(rows[f]), zero));
    }
  }
  for (int f = 0; f < kFilterCount; ++f) {
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum[f]);
    sums[f] += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  }
  return i;
}
#endif

// Filters one row (rgba, with the row above in `above`, zeros for the first
// row) into out: the filter byte, then the filtered bytes.
void FilterRow(const uint8_t* row, const uint8_t* above, size_t bytes, uint8_t* candidates, uint8_t* out) {
  uint8_t* c[kFilterCount];
  for (int f = 0; f < kFilterCount; ++f) c[f] = candidates + size_t(f) * bytes;
  uint64_t sums[kFilterCount] = {};
  size_t done = std::min<size_t>(bytes, 4);
  FilterBytes(row, above, 0, done, c, sums);
#ifdef ZAN_X86_64
  if (CpuHasAvx2()) done = FilterBytesAvx2(row, above, done, bytes, c, sums);
#endif
  FilterBytes(row, above, done, bytes, c, sums);
  int chosen = kNone;
  for (int f = 1; f < kFilterCount; ++f) {
    if (sums[f] < sums[chosen]) chosen = f;
  }
  out[0] = static_cast<uint8_t>(chosen);
  std::memcpy(out + 1, c[chosen], bytes);
}

#ifdef ZAN_X86_64
// Eight pixels at a time; returns how many pixels it did.
__attribute__((target("avx2"))) uint32_t BgraToRgbaAvx2(const uint8_t* bgra, uint8_t* rgba, uint32_t width) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4,
                                         7, 10, 9, 8, 11, 14, 13, 12, 15);
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra + size_t{x} * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgba + size_t{x} * 4), _mm256_shuffle_epi8(v, order));
  }
  return x;
}
#endif

}  // namespace

void BgraToRgba(const uint8_t* bgra, uint8_t* rgba, uint32_t width) {
  uint32_t x = 0;
#ifdef ZAN_X86_64
  if (CpuHasAvx2()) x = BgraToRgbaAvx2(bgra, rgba, width);
#endif
  for (; x < width; ++x) {
    uint32_t v;
    std::memcpy(&v, bgra + size_t{x} * 4, 4);
    v = (v & 0xFF00FF00) | (v >> 16 & 0xFF) | (v & 0xFF) << 16;
    std::memcpy(rgba + size_t{x} * 4, &v, 4);
  }
}

void FilterRows(const uint8_t* bgra, uint32_t width, uint32_t height, uint8_t* out) {
  const size_t rowBytes = size_t{width} * 4;
  std::vector<uint8_t> above(rowBytes), row(rowBytes), candidates(rowBytes * kFilterCount);
  for (size_t y = 0; y < height; ++y) {
    BgraToRgba(bgra + y * rowBytes, row.data(), width);
    FilterRow(row.data(), above.data(), rowBytes, candidates.data(), out + y * (rowBytes + 1));
    std::swap(row, above);
  }
}
