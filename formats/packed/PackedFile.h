#pragma once

#include <string_view>

#include "common/stream/KaIStream.h"

// Packed files (magic 0x0001B111): a header, a table, and chunks that are
// each stored plainly or compressed with bzip2 and guarded by a SHA-256 of
// their stored bytes. The program only reads them.

inline constexpr uint32_t kPackedFileMagic = 0x0001B111;

// Appends the unpacked content of the packed file in `in` (read from its
// start) at out's position. Chunks are checked and unpacked one at a time, so
// memory use is bounded by the largest stored chunk plus a small buffer,
// whatever the header claims. Fails when out does not open, on a wrong magic,
// on a header, table or chunk that the input cannot hold (a count or size
// larger than the bytes that follow, a short read), on a chunk whose digest
// does not match, and on bzip2 data that is damaged, ends early or unpacks
// to more than the header's chunk size. On failure out may already hold the
// chunks before the failing one.
bool UnpackPackedFile(KaIStream& out, KaIStream& in);

// fileAndEntry is the path of a file, '|' and the name of an entry inside it (more
// '|' pieces are ignored). The file may be a packed archive, a plain archive
// or a lone sprite container (whose only entry is returned even without a
// name). Packed content is unpacked to a temporary file, never to memory.
// Appends the entry's bytes to out at its position only when the whole entry
// was read; the temporary files are gone when the call returns. False for a
// fileAndEntry without pieces or without an entry name, a file that does not open or
// is neither packed nor an archive nor a sprite container, a missing or
// password-tagged entry, and any read or write failure.
bool TryUnpackFromFile(std::u16string_view fileAndEntry, KaIStream& out);
