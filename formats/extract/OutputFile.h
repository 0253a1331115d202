#pragma once

#include <functional>
#include <string>

#include "common/stream/KaIStream.h"

// Fills a new output file; on failure it may say why in error.
using OutputWriter = std::function<bool(KaIStream& out, std::string& error)>;

// Writes one file of extraction output. The content goes into a temporary
// file beside path, which takes path's place (by rename) only once it has
// been written and closed without error; the parent folders are created
// first. So a failure of the writer, of a write, or of the program itself
// never leaves a partial file and never harms a file already at path.
// Not synced to the disk: a power loss may lose what was just extracted
// (extraction can simply be run again). A symbolic link at path is replaced,
// never written through. False, with the reason in error, on any failure.
bool WriteOutputFile(const std::u16string& path, const OutputWriter& write, std::string& error);
