#pragma once

#include <string>

#include "common/stream/KaBaseFileStream.h"

// Makes sure a file stream is open; when it cannot be, error receives the
// reason (the stream keeps the one its first open failed with).
inline bool OpenFileStream(KaBaseFileStream& stream, std::string& error) {
  if (stream.Open()) return true;
  error = stream.LastError();
  return false;
}
