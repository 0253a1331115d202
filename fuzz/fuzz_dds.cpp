// libFuzzer target: DdsDecoder::Load on arbitrary bytes. Seeds: fuzz_dds_seeds/.
#include <cstdint>
#include <cstdlib>

#include "common/stream/KaMemStream.h"
#include "formats/dds/DdsDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Empty inputs and those over 4 MiB (1 << 22 bytes) are skipped.
  if (size == 0 || size > 1 << 22) return 0;
  KaMemStream source;
  source.Write(data, static_cast<uint32_t>(size));
  DdsDecoder decoder;
  if (!decoder.Load(source)) {
    // A failed load must leave no pixels and must set an error message.
    if (decoder.pixels.GetSize() != 0 || decoder.error.empty()) std::abort();
    return 0;
  }
  // 64-bit arithmetic keeps width * height * 4 from overflowing.
  const uint64_t bytes = uint64_t{decoder.width} * decoder.height * 4;
  // Empty pixels pass even after a successful load.
  if (decoder.pixels.GetSize() != 0 && decoder.pixels.GetSize() != bytes) std::abort();
  return 0;
}
