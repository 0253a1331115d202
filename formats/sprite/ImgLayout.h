#pragma once

#include <cstdint>

#include "formats/sprite/VroImg.h"

// The sizes of the pieces of a parsed sprite container, as the editors copy
// it piece by piece: the header, the palette section, each node record with
// the data that follows it inline, then the data area. 0 where the container
// is not one (version 0 or unknown).

// 32 for versions 1, 2, 4, 5, 6.
uint32_t ImgHeaderSize(const VroImg& img);
// Version 4: 4 + 4 x colours (4 without a palette); version 5: 12 + 4 x
// colours + 28 x textures; version 6: 4 + the sum over palettes of 4 + 4 x
// colours.
uint32_t ImgPaletteSectionSize(const VroImg& img);
// 8 for a link, 64 for a version-5 record with data size 0, else 36.
uint32_t ImgNodeRecordSize(const VroImg& img, const VroImgNode& node);
// The data size of a node that is not a link in a version-1 container (its
// data follows the record); else 0.
uint32_t ImgNodeInlineDataSize(const VroImg& img, const VroImgNode& node);
