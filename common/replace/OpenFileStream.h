#pragma once

#include <string>

#include "common/stream/KaBaseFileStream.h"

// Makes sure a file stream is open. A stream whose constructor could not open
// the file keeps that reason in LastError, but a later Open() only knows that
// there is no file; this keeps the first, useful reason in error.
inline bool OpenFileStream(KaBaseFileStream& stream, std::string& error) {
  const std::string fromConstructor = stream.LastError();
  if (stream.Open()) return true;
  error = fromConstructor.empty() ? stream.LastError() : fromConstructor;
  return false;
}
