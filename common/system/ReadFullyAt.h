#pragma once

#include <cstddef>
#include <cstdint>

// Reads exactly size bytes at offset of the open file fd into out, without
// moving its file position (pread), again after an interruption. False when a
// read fails or the file ends first (errno tells which: 0 for the end); what
// was read so far is then in out.
bool ReadFullyAt(int fd, void* out, size_t size, uint64_t offset);
