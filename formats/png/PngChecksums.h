#pragma once

#include <cstddef>
#include <cstdint>

// The two checksums of a PNG file, with the results and chaining of zlib's
// crc32() and adler32(): CRC-32 (polynomial 0xEDB88320, reflected, initial
// and final inversion) over each chunk's type and data, and Adler-32 over the
// zlib stream's uncompressed bytes. On x86-64 processors with PCLMULQDQ and
// AVX2 they run on vector instructions, several times faster than zlib's
// portable code; elsewhere they are zlib's.

// The CRC-32 of the bytes continued from `crc` (0 to start).
uint32_t PngCrc32(uint32_t crc, const uint8_t* data, size_t size);

// The Adler-32 of the bytes continued from `adler` (1 to start).
uint32_t PngAdler32(uint32_t adler, const uint8_t* data, size_t size);
