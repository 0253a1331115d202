#pragma once

#include "common/stream/KaIStream.h"
#include "common/stream/KaMemStream.h"

// Gives `stream` exactly the bytes of `content`, at position 0. A memory
// stream takes content's buffer over without copying; any other stream gets
// a copy. False when the copy does not take every byte.
bool ReplaceContent(KaIStream& stream, KaMemStream&& content);
