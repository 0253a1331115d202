#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// GIF's LZW coding of 8-bit palette indices (minimum code size 8), with the
// block framing of a GIF image: the minimum code size byte, the codes in
// sub-blocks of at most 255 bytes each preceded by its length, and the
// terminating empty block.
//
// The code stream starts with a clear code (256) and ends with the end code
// (257); the code width grows from 9 bits after code 2^w has been assigned,
// up to 12, and the dictionary is cleared (after one more code) when it is
// full. Codes are packed least significant bit first.
std::vector<uint8_t> EncodeGifImageData(const uint8_t* indices, size_t count);
