#pragma once

#include <cstdint>
#include <string>

// Adler-32 and CRC-32 (the zlib / IEEE 802.3 variant, as zlib computes them)
// of memory and files. 0 doubles as the failure value, so a readable empty
// file's CRC-32 (0) cannot be told from a failure.

// 0 when data is null or size is 0.
uint32_t BufferAdler32(const uint8_t* data, uint32_t size);
uint32_t BufferCrc32(const uint8_t* data, uint32_t size);

// The checksum of a file's bytes, read in 10240-byte blocks through a file
// stream opened read-only and exclusive: a file that another opener holds
// (the program's advisory locks) cannot be summed. An empty file gives the
// initial value (1 for Adler-32, 0 for CRC-32); a file that cannot be opened
// or read gives 0.
uint32_t FileAdler32(const std::u16string& path);
uint32_t FileCrc32(const std::u16string& path);
