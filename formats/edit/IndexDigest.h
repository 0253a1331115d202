#pragma once

#include <cstdint>
#include <string>

#include "formats/archive/VroFormat.h"

// The index digest of an archive of n records: the SHA-256 of the file's
// first IndexDigestCovered(n) bytes (the header and index, cut down to a
// multiple of 17 bytes), stored in the 32 bytes at IndexEnd(n).

inline uint64_t IndexEnd(uint32_t n) { return kVroHeaderSize + uint64_t{kVroRecordSize} * n; }

inline uint64_t IndexDigestCovered(uint32_t n) { return IndexEnd(n) / kVroIndexDigestBlock * kVroIndexDigestBlock; }

// The digest of an index whose first IndexDigestCovered(n) bytes are at
// bytes: 32 raw bytes.
std::string IndexDigest(const uint8_t* bytes, uint32_t n);
