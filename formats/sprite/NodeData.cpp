// Vro::ReadNodeData: the stored bytes of a frame or texture.
#include <algorithm>

#include "common/stream/KaMemStream.h"
#include "formats/archive/BoundedReader.h"
#include "formats/archive/Vro.h"

bool Vro::ReadNodeData(KaIStream& out, uint32_t size, uint32_t offset, uint32_t type, const VroSubFile& within,
                       uint32_t limit) {
  // The output is cleared first, so it is empty after any failure and after a size-0 read.
  out.Clear();
  // A zero size succeeds before the type and range checks, whatever the type or offset.
  if (size == 0) return true;
  if (type != kImgStored && type != kImgZlib && type != kImgZlibAlt)
    return Fail("unknown compression type " + std::to_string(type));
  if (!SourceReady()) return false;
  // The entry's end is capped at the source's size and computed in 64 bits, so an offset plus size
  // near 4 GiB cannot wrap.
  const uint64_t entryEnd = std::min<uint64_t>(uint64_t{within.offset} + within.size, source_->GetSize());
  if (offset < within.offset || !RangeFits(offset, size, entryEnd)) return Fail("frame data lies outside its entry");
  // The bound is checked here only for stored data; compressed data is held to it while it
  // inflates.
  if (type == kImgStored && size > limit) return Fail("frame data is larger than its picture");

  KaMemStream data;
  if (!source_->Seek(offset, kSeekBegin) || !source_->ReadTo(data, size)) return Fail("frame data cannot be read");
  // A limit given by a renderer is the picture's size, which the data
  // decodes to when it is sound.
  const uint32_t expected = limit == kStreamRest ? 0 : limit;
  if (type != kImgStored && !data.Uncompress(limit, expected)) return Fail("frame data cannot be inflated");
  // A memory output takes the buffer by move with no copy. Any other stream gets the bytes copied
  // from position 0.
  if (auto* memory = dynamic_cast<KaMemStream*>(&out)) {
    *memory = std::move(data);
    return memory->Seek(0, kSeekBegin);
  }
  data.Seek(0, kSeekBegin);
  if (!out.WriteFrom(data, kStreamRest) || !out.Seek(0, kSeekBegin)) return Fail("frame data cannot be written out");
  return true;
}
