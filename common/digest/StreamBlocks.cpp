/*
 * Reads a stream from offset 0 in kDigestBlockSize pieces through one heap buffer and hands each
 * piece to the sink.
 */
#include "common/digest/StreamBlocks.h"

#include <algorithm>
#include <memory>

bool FeedStreamBlocks(KaIStream& stream, const std::function<void(const uint8_t* data, uint32_t size)>& sink) {
  if (!stream.Open() || !stream.Seek(0, kSeekBegin)) return false;
  const uint32_t size = stream.GetSize();
  const auto block = std::make_unique<uint8_t[]>(kDigestBlockSize);
  for (uint32_t done = 0; done < size;) {
    // Size 25000 gives blocks of 10240, 10240 and 4520; size 0 reads nothing and succeeds.
    const uint32_t n = std::min(kDigestBlockSize, size - done);
    if (!stream.Read(block.get(), n)) return false;
    sink(block.get(), n);
    done += n;
  }
  return true;
}
