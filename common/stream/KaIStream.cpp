#include "common/stream/KaIStream.h"

uint8_t* KaIStream::Lock(uint32_t, uint32_t, uint32_t) { return nullptr; }

KaIStream& KaIStream::CopyFrom(KaIStream& src) {
  if (&src == this) return *this;
  Clear();
  const uint32_t position = src.Tell();
  src.Seek(0, kSeekBegin);
  WriteFrom(src, kStreamRest);
  src.Seek(position, kSeekBegin);
  Seek(position, kSeekBegin);
  return *this;
}

KaIStream& KaIStream::AppendFrom(KaIStream& src) {
  // Appending a stream to itself would move its own position under the copy.
  if (&src == this) return *this;
  const uint32_t position = src.Tell();
  src.Seek(0, kSeekBegin);
  WriteFrom(src, src.GetSize());
  src.Seek(position, kSeekBegin);
  return *this;
}
