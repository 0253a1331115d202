// libFuzzer target: packed files from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/stream/KaMemStream.h"
#include "formats/packed/PackedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // The chunk size limit bounds what each chunk may unpack to; keep the
  // output within the fuzzer's memory.
  if (size >= 308) {
    uint32_t limit;
    std::memcpy(&limit, data + 304, 4);
    if (limit > (1u << 22)) return 0;
  }
  KaMemStream in;
  if (size && !in.Write(data, static_cast<uint32_t>(size))) return 0;
  KaMemStream out;
  UnpackPackedFile(out, in);
  return 0;
}
