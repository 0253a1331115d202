// libFuzzer target: DecodePng on arbitrary bytes, and every picture it
// accepts encoded (stored and compressed) and decoded again unchanged.
// Seeds: seeds/png/.
//
// Mutated bytes almost never keep the chunks' CRCs right, and the decoder
// stops at the first wrong one, so the target repairs them before decoding:
// the input is read as PNG chunks (after the signature, which is put in
// front when the input lacks it) and every whole chunk gets its correct CRC.
// The decoder's deeper paths (transformations, interlacing, the image data)
// are then reached; the CRC check itself is a few lines of libpng.
#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/stream/KaMemStream.h"
#include "formats/png/PngCodec.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t BigEndian32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

void PutBigEndian32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The input as a PNG file whose whole chunks carry correct CRCs.
std::vector<uint8_t> WithRepairedCrcs(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(std::begin(kSignature), std::end(kSignature));
  const bool hasSignature = size >= 8 && std::memcmp(data, kSignature, 8) == 0;
  file.insert(file.end(), data + (hasSignature ? 8 : 0), data + size);
  for (size_t at = 8; file.size() - at >= 12;) {
    const uint64_t length = BigEndian32(&file[at]);
    if (length > file.size() - at - 12) break;
    const size_t crcAt = at + 8 + static_cast<size_t>(length);
    PutBigEndian32(&file[crcAt], libdeflate_crc32(0, &file[at + 4], static_cast<size_t>(length) + 4));
    at = crcAt + 4;
  }
  return file;
}

void RoundTrip(const KaMemStream& pixels, uint32_t width, uint32_t height, int level) {
  KaMemStream encoded;
  if (!EncodePng(encoded, pixels.Data(), width, height, level)) std::abort();
  KaMemStream again;
  uint32_t width2 = 0, height2 = 0;
  if (!DecodePng(encoded, again, width2, height2) || width2 != width || height2 != height ||
      std::memcmp(again.Data(), pixels.Data(), size_t{width} * height * 4) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 20) return 0;
  const std::vector<uint8_t> file = WithRepairedCrcs(data, size);
  // Headers that ask for pictures of many megapixels are legal and only cost
  // time and memory: leave them out.
  if (file.size() >= 24 && uint64_t{BigEndian32(&file[16])} * BigEndian32(&file[20]) > 4096 * 4096) return 0;
  KaMemStream source;
  source.Write(file.data(), static_cast<uint32_t>(file.size()));
  KaMemStream pixels;
  uint32_t width = 0, height = 0;
  if (!DecodePng(source, pixels, width, height)) {
    if (pixels.GetSize() != 0) std::abort();
    return 0;
  }
  if (pixels.GetSize() != uint64_t{width} * height * 4) std::abort();
  RoundTrip(pixels, width, height, 0);
  RoundTrip(pixels, width, height, 1);
  return 0;
}
