// libFuzzer target: list files of both forms from arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "common/stream/KaMemStream.h"
#include "formats/listfile/ListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 1 MiB are skipped.
  if (size > 1 << 20) return 0;
  KaMemStream stream;
  if (size && !stream.Write(data, static_cast<uint32_t>(size))) return 0;
  // The stream is rewound so Load starts at the first byte.
  stream.Seek(0, kSeekBegin);
  ListFile list;
  const int result = list.Load(stream);
  if (result == 0) {
    // Nodes are walked only when Load returns 0.
    for (const auto& [path, node] : list.GetNodes()) node->GetDigestText();
  }
  return 0;
}
