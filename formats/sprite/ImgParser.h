#pragma once

#include <string>

#include "common/stream/KaIStream.h"
#include "formats/sprite/VroImg.h"

enum class ImgParseResult {
  kParsed,      // the container was read
  kRefused,     // the bytes are not a sprite container this program reads
  kUnreadable,  // the source could not be read: the bytes were not judged
};

// Reads the sprite container at [img.offset, img.offset + img.size) of source
// into img's version, offsets, nodes, palettes and textures, whose records
// must be empty. Only the header, palettes, texture headers and node records
// are read; data positions are computed, and a range that does not fit in the
// container fails when the frame is read (ReadImgData).
//
// kRefused, with version 0 and no nodes or textures (the palettes read so
// far stay), for bytes without a sprite magic, a version other than 1, 2, 4,
// 5, 6, more than 256 colours or palettes, counts larger than the bytes can
// hold, a header, palette section or node record that does not fit, and a
// link at or past the node count. kUnreadable, with version unchanged and
// every record dropped, when the source does not open or a read of it fails.
// Empty bytes parse (kParsed) to nothing, with version 0. why says what went
// wrong.
ImgParseResult ParseImg(KaIStream& source, VroImg& img, std::string& why);
