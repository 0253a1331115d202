#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/stream/KaIStream.h"

// Files of extraction output. The content goes into a temporary file beside
// the path, which takes the path's place (by rename) only once it has been
// written and closed without error; the parent folders are created first.
// So a failure of a write, of the source or of the program itself never
// leaves a partial file and never harms a file already at the path. Not
// synced to the disk: a power loss may lose what was just extracted
// (extraction can simply be run again). A symbolic link at the path is
// replaced, never written through. Each function returns false, with the
// reason in error, on any failure.

// Fills a new output file; on failure it may say why in error.
using OutputWriter = std::function<bool(KaIStream& out, std::string& error)>;

bool WriteOutputFile(const std::u16string& path, const OutputWriter& write, std::string& error);

// The file holds the size bytes at offset of the regular file open as
// sourceFd (read with pread: the descriptor's position does not move). The
// bytes are copied inside the kernel where the system can; a source shorter
// than offset + size fails.
bool CopyToOutputFile(const std::u16string& path, int sourceFd, uint32_t offset, uint32_t size, std::string& error);
