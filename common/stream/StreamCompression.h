#pragma once

#include <cstdint>
#include <functional>

#include "common/stream/KaIStream.h"

// zlib coding between streams. KaMemStream::Compress and KaMemStream::Uncompress
// (KaMemStream.h) code a memory stream in place; this decodes any stream.

// Called after each block of decoded output with the compressed bytes taken so
// far and the source's size; returning false stops the decoding (a failure).
using InflateProgress = std::function<bool(uint32_t consumed, uint32_t total)>;

// Decodes the zlib or gzip stream (detected from its header) that fills src
// into dst, which is cleared first. Both end at position 0. Fails when src
// and dst are the same stream, on any zlib error, when the compressed stream
// ends before its end marker, and when progress says stop; dst then holds
// what was decoded so far.
bool InflateStream(KaIStream& src, KaIStream& dst, const InflateProgress& progress = {});
