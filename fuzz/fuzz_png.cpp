// libFuzzer target: DecodePng on arbitrary bytes, and every picture it
// accepts encoded and decoded again unchanged. Seeds: fuzz_png_seeds/.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/stream/KaMemStream.h"
#include "formats/png/PngCodec.h"

namespace {

uint32_t BigEndian32(const uint8_t* p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 20) return 0;
  // Headers that ask for pictures of many megapixels are legal and only cost
  // time and memory: leave them out.
  if (size >= 24 && uint64_t{BigEndian32(data + 16)} * BigEndian32(data + 20) > 4096 * 4096) return 0;
  KaMemStream source;
  source.Write(data, static_cast<uint32_t>(size));
  KaMemStream pixels;
  uint32_t width = 0, height = 0;
  if (!DecodePng(source, pixels, width, height)) {
    if (pixels.GetSize() != 0) std::abort();
    return 0;
  }
  if (pixels.GetSize() != uint64_t{width} * height * 4) std::abort();

  KaMemStream encoded;
  if (!EncodePng(encoded, pixels.Data(), width, height, 0)) std::abort();
  KaMemStream again;
  uint32_t width2 = 0, height2 = 0;
  if (!DecodePng(encoded, again, width2, height2) || width2 != width || height2 != height ||
      std::memcmp(again.Data(), pixels.Data(), pixels.GetSize()) != 0) {
    std::abort();
  }
  return 0;
}
