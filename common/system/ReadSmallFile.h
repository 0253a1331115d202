#pragma once

#include <cstddef>
#include <string>

// Reads a whole small file (a settings file, a system table) with plain
// reads on a close-on-exec descriptor; only a regular file is read
// (OpenRegularFile), never waited on. No advisory lock is taken, so a writer
// that replaces the file is never in its way. Returns 0 with the content in
// text, or an errno value: that of the failing call, or EFBIG when the file
// holds more than maxBytes.
int ReadSmallFile(const std::string& path, size_t maxBytes, std::string& text);
