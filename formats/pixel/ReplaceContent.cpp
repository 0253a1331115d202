/*
 * Moves a built buffer into a memory stream, or copies it into any other stream, then rewinds.
 */
#include "formats/pixel/ReplaceContent.h"

#include <utility>

bool ReplaceContent(KaIStream& stream, KaMemStream&& content) {
  if (auto* memory = dynamic_cast<KaMemStream*>(&stream)) {
    *memory = std::move(content);
    return memory->Seek(0, kSeekBegin);
  }
  content.Seek(0, kSeekBegin);
  stream.CopyFrom(content);
  return stream.GetSize() == content.GetSize() && stream.Seek(0, kSeekBegin);
}
