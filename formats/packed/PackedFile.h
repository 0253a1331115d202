#pragma once

#include <string>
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
// to more than the header's chunk size; why (when given) then says which,
// naming the chunk ("chunk 2 of 5 does not match its digest"). On failure
// out may already hold the chunks before the failing one.
bool UnpackPackedFile(KaIStream& out, KaIStream& in, std::string* why = nullptr);

// fileAndEntry is the path of a file, '|' and the name of an entry inside it (more
// '|' pieces are ignored). The file may be a packed archive, a plain archive
// or a lone sprite container (whose only entry is returned even without a
// name). Packed content is unpacked to a temporary file, never to memory.
// Appends the entry's bytes to out at its position only when the whole entry
// was read; the temporary files are gone when the call returns. False for a
// fileAndEntry without pieces or without an entry name, a file that does not open or
// is neither packed nor an archive nor a sprite container, a missing or
// password-tagged entry, and any read or write failure. why (when given)
// then tells the user which of these it met, as a clause of its own: the
// file's reason ("it cannot be read: No such file or directory"), a file of
// none of the three kinds ("it is neither a packed file, an archive nor a
// sprite file: ..."), a packed file that is damaged ("the packed file is
// damaged: chunk 2 of 5 ..."), the archive's reason for an archive that
// does not parse or an entry it does not give ("no entry x.img in the
// archive").
bool TryUnpackFromFile(std::u16string_view fileAndEntry, KaIStream& out, std::string* why = nullptr);
