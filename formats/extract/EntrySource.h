#pragma once

#include <cstdint>
#include <string>

#include "common/stream/KaIStream.h"
#include "common/system/UniqueFd.h"

// The archive file that extraction copies entries' bytes from, opened on its
// own (read-only): the bytes are copied inside the kernel with
// copy_file_range where the system can, else with pread and write. Safe to
// use from several threads at once.
class EntrySource {
 public:
  // Opens the file behind source when source is a file stream whose path
  // still names a regular file of the stream's size (the stream's buffered
  // writes are pushed out first). False otherwise: the stream is to be used.
  bool Open(KaIStream& source);
  explicit operator bool() const { return static_cast<bool>(fd_); }

  // Writes the size bytes at offset of the file to the descriptor `to`. A
  // file shorter than offset + size fails. False, with the reason in error,
  // on any failure.
  bool CopyTo(int to, uint32_t offset, uint32_t size, std::string& error) const;

 private:
  UniqueFd fd_;
};
