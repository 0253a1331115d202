#pragma once

#include "common/stream/KaIStream.h"

// Brings a sprite container, held in a seekable writable stream from offset
// 0, into the form the archive stores, before it is written into an archive:
// - a version-4 container without colours, or a version-6 container without
//   palettes, gets one palette of one transparent colour (everything after
//   the palette section moves up, so the frames and their data stay whole);
// - the data-size word of a 1x1 stored A1R5G5B5 frame is written as 4 in
//   version 1 and as 2 in version 2 (not for a frame that declares no data);
// - a container with the 16-byte magic gets its table's true size in the
//   header: in version 1 always (the reader does not use it there), in
//   versions 2 to 6 when the header's size is short of the table, which puts
//   the frame data inside the table, where no frame can be read.
// Where the reader finds each readable frame's data, and how much it reads,
// stays the same: the walk over the frame records follows the reader's
// rules, and a node-table size of versions 2 to 6 beyond the table, which
// places their frame data, is kept.
//
// Only versions 1, 2, 4, 5 and 6 with at least one frame are touched, and
// only when the header, palette section and every frame record lie inside
// the stream and the reader would accept the counts; anything else (not a
// container, damaged, hostile) is left unchanged. The work is bounded by the
// stream's size: no loop runs longer, and nothing larger is allocated, than
// the stream's content allows.
//
// True when the stream holds the result (changed or not), with its position
// at 0; false when the stream does not open or a change could not be
// written, after which the stream's content is undefined.
bool NormalizeImgContainer(KaIStream& stream);
