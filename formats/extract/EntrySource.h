#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/stream/KaIStream.h"
#include "common/system/UniqueFd.h"

// The archive file that extraction copies entries' bytes from, opened on its
// own: a read-only descriptor and a read-only mapping of the whole file.
//
// Bytes go to the output with write() straight from the mapping: one copy,
// whatever the alignment of the entries in the archive (copy_file_range
// moves unaligned ranges a good deal slower). This program never reads the
// mapping itself, only the kernel does, so a file cut short meanwhile by
// another program makes the write fail (EFAULT) and never raises SIGBUS.
// Where the mapping cannot be made or does not cover a range, the bytes are
// copied with copy_file_range (or pread and write). Safe to use from several
// threads at once.
class EntrySource {
 public:
  EntrySource() = default;
  ~EntrySource();
  EntrySource(const EntrySource&) = delete;
  EntrySource& operator=(const EntrySource&) = delete;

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
  const uint8_t* map_ = nullptr;
  size_t mapSize_ = 0;
};
