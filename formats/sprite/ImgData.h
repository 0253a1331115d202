#pragma once

#include <cstdint>
#include <string>

#include "common/stream/KaIStream.h"
#include "formats/sprite/VroImg.h"

// Reads the stored bytes of a node or texture, [offset, offset + size) of
// source, into out (cleared first; position 0 afterwards): as they are for
// type 5, inflated (zlib) for types 6 and 7 to at most limit bytes. The range
// must lie inside the container `within`; a stored range larger than limit
// is refused too. A limit other than kStreamRest is taken as the size the
// data decodes to when it is sound (the picture's size). Size 0 gives an
// empty out whatever the type; a type other than 5, 6, 7 fails. False, with
// the reason in why, on any failure.
bool ReadImgData(KaIStream& source, const VroImg& within, KaIStream& out, uint32_t size, uint32_t offset,
                 uint32_t type, uint32_t limit, std::string& why);
