/*
 * Copies one entry's stored frame or texture bytes from source into out, inflating them for the
 * zlib types. It first checks the compression type, that the range lies inside the container and
 * inside the source, and that stored data fits the limit. The bytes are then read into a memory
 * stream and inflated there. They are handed over by move when out is itself a memory stream, or
 * else copied into out.
 */
#include "formats/sprite/ImgData.h"

#include <algorithm>

#include "common/stream/BoundedReader.h"
#include "common/stream/KaMemStream.h"
#include "formats/reason/FormatReasons.h"

namespace {

bool Fail(std::string& why, std::string reason) {
  why = std::move(reason);
  return false;
}

}  // namespace

bool ReadImgData(KaIStream& source, const VroImg& within, KaIStream& out, uint32_t size, uint32_t offset,
                 uint32_t type, uint32_t limit, std::string& why) {
  out.Clear();
  if (size == 0) return true;
  if (type != kImgStored && type != kImgZlib && type != kImgZlibAlt) {
    why = Reason(reasons::kUnknownCompression, type);
    return false;
  }
  if (!source.Open()) return Fail(why, Reason(reasons::kDataSourceCannotBeOpened));
  // The end is clamped to the source's real size, so a container whose declared size runs past the
  // source cannot let a range beyond the data through.
  const uint64_t end = std::min<uint64_t>(uint64_t{within.offset} + within.size, source.GetSize());
  if (offset < within.offset || !RangeFits(offset, size, end)) return Fail(why, Reason(reasons::kDataOutsideEntry));
  if (type == kImgStored && size > limit) return Fail(why, Reason(reasons::kDataLargerThanPicture));

  KaMemStream data;
  if (!source.Seek(offset, kSeekBegin) || !source.ReadTo(data, size))
    return Fail(why, Reason(reasons::kDataCannotBeRead));
  const uint32_t expected = limit == kStreamRest ? 0 : limit;
  if (type != kImgStored && !data.Uncompress(limit, expected)) return Fail(why, Reason(reasons::kDataCannotBeInflated));
  // A memory stream takes the buffer by move, which saves a second copy of up to a quarter
  // megabyte a frame.
  if (auto* memory = dynamic_cast<KaMemStream*>(&out)) {
    *memory = std::move(data);
    return memory->Seek(0, kSeekBegin);
  }
  // Rewinds data so that WriteFrom copies it from its first byte.
  data.Seek(0, kSeekBegin);
  if (!out.WriteFrom(data, kStreamRest) || !out.Seek(0, kSeekBegin))
    return Fail(why, Reason(reasons::kDataCannotBeWrittenOut));
  return true;
}
