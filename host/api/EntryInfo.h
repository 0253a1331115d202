#pragma once

#include <cstdint>
#include <string_view>

#include "host/script/ScriptValue.h"

class Vro;
struct VroSubFile;

// Single facts about an entry or a frame, one key at a time. Both run under
// the archive's lock held by the caller and answer undefined for a key they
// do not know. Keys match exactly as written, except the few marked below,
// whose letter case does not count. Sizes and offsets are signed 32-bit, so
// values of 2^31 and more come back negative.

// Keys: "NAME"*, "FILEEXT"* (lower case), "FILEFMT"* ("img", "wav", "ogg",
// "vro", "spk" or empty), "SIZE"*, "OFFSET", "VERSION" (empty text for 0),
// "MASK", "FULLPATH", "INDEXOFFSET", "NODESCOUNT", "IMGPALETTE" and
// "IMGPALETTES" (each palette an array of 0xAARRGGBB; these parse the sprite
// container and answer undefined for an entry that is none; the palette keys
// also when there is no palette, and "IMGPALETTE" when the first palette is
// empty, while "IMGPALETTES" lists every palette, an empty one as an empty
// array), "PASSWORD". (* letter case aside)
// entry is the one that name (as the page gave it) finds.
ScriptValue GetSubFileInfo(Vro& archive, VroSubFile& entry, std::u16string_view name, std::u16string_view key);

// Keys of the frame at index (the caller has checked it against the loaded
// container; links are not followed): "ID"*, "COLORFMT" (undefined for a
// link or an unknown format), "FORMAT", "TYPE", "WIDTH", "HEIGHT",
// "FRAMEWIDTH", "FRAMEHEIGHT", "COORDX", "COORDY", "DATASIZE"*,
// "DATAOFFSET", "NODEOFFSET", "LINKID" (the linked frame of a link that
// points inside the container, else -1). (* letter case aside)
ScriptValue GetImgNodeInfo(const VroSubFile& entry, uint32_t index, std::u16string_view key);
