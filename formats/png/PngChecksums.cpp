#include "formats/png/PngChecksums.h"

#include <zlib.h>

#include <algorithm>

#include "common/cpu/CpuFeatures.h"

#ifdef ZAN_X86_64
#include <immintrin.h>
#endif

namespace {

#ifdef ZAN_X86_64

__attribute__((target("sse4.1"))) inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The lane times both halves of k, plus the next data.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)), next);
}

// CRC-32 by folding with carry-less multiplication ("Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction", Gopal et al., Intel 2009):
// four 128-bit lanes are folded 64 bytes ahead at a time, then into one lane,
// which Barrett reduction turns into the 32-bit remainder. The constants are
// powers of x modulo the polynomial, bit-reflected: x^(4*128+32) and
// x^(4*128-32), x^(128+32) and x^(128-32), x^64, and the polynomial with
// its Barrett quotient. `crc` is the register without zlib's inversion;
// size is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t CrcFold(uint32_t crc, const uint8_t* p, size_t size) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    x1 = Fold(x1, k1k2, Load(p));
    x2 = Fold(x2, k1k2, Load(p + 16));
    x3 = Fold(x3, k1k2, Load(p + 32));
    x4 = Fold(x4, k1k2, Load(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; size >= 16; p += 16, size -= 16) x1 = Fold(x1, k3k4, Load(p));

  // 128 bits to 64, then to the 32-bit remainder.
  __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

// The sum of the eight 32-bit lanes.
__attribute__((target("avx2"))) inline uint64_t LaneSum(__m256i v) {
  const __m128i h = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  const __m128i q = _mm_add_epi32(h, _mm_shuffle_epi32(h, 0x4E));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(q, _mm_shuffle_epi32(q, 0xB1))));
}

// Adler-32 on 32-byte vectors: per run of at most 5552 bytes (zlib's NMAX,
// the most that cannot overflow before the modulo), the byte sums, the bytes
// weighted by their distance from their vector's end, and the byte sums
// before each vector are gathered in lanes and combined once.
__attribute__((target("avx2"))) uint32_t AdlerAvx2(uint32_t adler, const uint8_t* p, size_t size) {
  constexpr uint32_t kBase = 65521;
  constexpr size_t kRun = 5552 / 32;
  uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  while (size >= 32) {
    const size_t vectors = std::min(size / 32, kRun);
    __m256i bytes = zero, before = zero, weighted = zero;
    for (size_t i = 0; i < vectors; ++i, p += 32) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      before = _mm256_add_epi32(before, bytes);
      bytes = _mm256_add_epi32(bytes, _mm256_sad_epu8(v, zero));
      weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    s2 += s1 * vectors * 32 + LaneSum(before) * 32 + LaneSum(weighted);
    s1 += LaneSum(bytes);
    s1 %= kBase;
    s2 %= kBase;
    size -= vectors * 32;
  }
  const auto rest = static_cast<uint32_t>(s2 << 16 | s1);
  return size ? static_cast<uint32_t>(adler32_z(rest, p, size)) : rest;
}

#endif

}  // namespace

uint32_t PngCrc32(uint32_t crc, const uint8_t* data, size_t size) {
#ifdef ZAN_X86_64
  if (CpuHasPclmul() && size >= 64) {
    const size_t folded = size & ~size_t{15};
    crc = ~CrcFold(~crc, data, folded);
    data += folded;
    size -= folded;
  }
#endif
  return size ? static_cast<uint32_t>(crc32_z(crc, data, size)) : crc;
}

uint32_t PngAdler32(uint32_t adler, const uint8_t* data, size_t size) {
#ifdef ZAN_X86_64
  if (CpuHasAvx2()) return AdlerAvx2(adler, data, size);
#endif
  return static_cast<uint32_t>(adler32_z(adler, data, size));
}
