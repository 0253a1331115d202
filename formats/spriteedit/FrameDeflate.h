#pragma once

#include <cstdint>
#include <vector>

// Compresses a frame's pixels into the zlib stream that frames of type 6
// store, at zlib's default level, with libdeflate: one call over the whole
// buffer, a few times faster than zlib's stream coder and read back by any
// zlib decoder. False (out empty) for no bytes and when memory runs out.
// Safe on several threads at once.
bool DeflateFrame(const uint8_t* data, uint32_t size, std::vector<uint8_t>& out);
