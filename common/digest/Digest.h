#pragma once

#include <cstdint>
#include <string>

#include "common/stream/KaIStream.h"

// SHA-256, MD5 and SHA-1 message digests. A digest is a narrow string of raw
// bytes: 32 for SHA-256, 16 for MD5, 20 for SHA-1. The stream and file forms
// read the whole content from offset 0 (whatever the stream's position; it
// is left at the end) in blocks of 10240 bytes, never all at once. On
// failure out is empty. All functions are reentrant.

// out = SHA-256 of size bytes at data; returns 32. A null data with a
// non-zero size is refused: out empty, 0.
uint32_t BufferSha256(const uint8_t* data, uint32_t size, std::string& out);

// False when the stream cannot be opened or read.
bool StreamSha256(KaIStream& stream, std::string& out);
bool StreamMd5(KaIStream& stream, std::string& out);
bool StreamSha1(KaIStream& stream, std::string& out);

// The file is opened read-only and shared (other sharing openers may hold
// it). False when it cannot be opened or read.
bool FileSha256(const std::u16string& path, std::string& out);

// 20 with out = SHA-1 of the file (opened read-only and shared); 0 with out
// empty when it cannot be opened or read.
uint32_t FileSha1(const std::u16string& path, std::string& out);
