#pragma once

#include <cstdint>
#include <functional>

#include "common/stream/KaIStream.h"

// The size of the blocks in which checksums and digests read streams and
// files: one buffer of this size per call, files are never loaded whole.
inline constexpr uint32_t kDigestBlockSize = 10240;

// Feeds the whole content of stream (from offset 0, whatever its position)
// to sink in blocks of kDigestBlockSize bytes, the last one shorter. False
// when the stream cannot be opened, sought or read; the position is then
// wherever the failure left it, and at the end after success.
bool FeedStreamBlocks(KaIStream& stream, const std::function<void(const uint8_t* data, uint32_t size)>& sink);
