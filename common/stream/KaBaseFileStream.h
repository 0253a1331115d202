#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/system/FileIdentity.h"

#include "common/stream/KaIStream.h"
#include "common/stream/KaMemStream.h"

// A KaIStream over a file on disk, through the C library's buffered files.
//
// The open mode is one of "rb", "rb+", "wb" and "wb+" ("r": the file must
// exist; "w": created, or truncated once the file is ours; "+": read and
// write). Flags are those of KaIStream.h:
// - 0x1000 or 0x2000 (share): the file is opened with a shared advisory lock
//   (flock), so other sharing openers may use it at the same time;
//   without them the lock is exclusive and an open fails while anyone else
//   holds the file. Locks are advisory: they keep instances of this program
//   apart, not other programs.
// - 0x100 (temporary): the file is removed when the stream is destroyed, if
//   this stream opened it.
// Only regular files are opened: a name that leads to a FIFO, a device, a
// socket or a folder is refused without waiting on it (OpenRegularFile).
// Descriptors are close-on-exec. Files of 4 GiB or more are refused, and no
// write may make a file reach 4 GiB.
//
// Every failure is reported by the result, the stream's error indicator is
// cleared, and LastError() tells the reason. A read that cannot deliver all
// the bytes asked for fails and leaves the position where it was.
class KaBaseFileStream : public KaIStream {
 public:
  KaBaseFileStream(const std::u16string& path, const std::u16string& mode, uint32_t flags);
  ~KaBaseFileStream() override;
  KaBaseFileStream(const KaBaseFileStream&) = delete;
  KaBaseFileStream& operator=(const KaBaseFileStream&) = delete;

  const char* GetTypeName() const override { return "KaBaseFileStream"; }
  uint32_t GetFlags() const override { return flags_; }
  // True when the file is open; otherwise reopens the stored path (only a
  // stream whose first open succeeded has one).
  bool Open() override;
  // Truncates the file to 0 bytes, position 0.
  bool Clear() override;
  // The position is at or past the end of the file.
  bool IsEof() override;
  // Copies count bytes from the file into dst. On a failure after some bytes
  // reached dst, dst keeps them.
  bool ReadTo(KaIStream& dst, uint32_t count) override;
  bool Read(void* buf, uint32_t count) override;
  // Between two file streams (here and in ReadTo) the bytes are copied by the
  // kernel (copy_file_range) where the file systems allow it, else through a
  // buffer of 1 MiB; from a memory stream they are written in one piece.
  bool WriteFrom(KaIStream& src, uint32_t count) override;
  bool Write(const void* buf, uint32_t count) override;
  // The file gets exactly n bytes: the first min(old size, n) are kept, any
  // added bytes are zero; the position becomes 0. n = 0 empties the file.
  bool SetSize(uint32_t n) override;
  // Extends the file with zero bytes to n bytes when it is shorter.
  bool Reserve(uint32_t n) override;
  // Pushes buffered bytes to the operating system (not to the disk: Sync).
  bool Flush() override;
  // Origin 0: offset from the start; 1: position + offset modulo 2^32;
  // 2: offset taken as signed from the end. Seeking past the end is allowed
  // (the bytes in between read as zero once something is written there).
  bool Seek(uint32_t offset, uint32_t origin) override;
  uint32_t GetSize() override;
  uint32_t GetCapacity() override { return GetSize(); }
  uint32_t Tell() override { return file_ ? position_ : 0; }
  // A private copy of count bytes at offset (count kStreamRest: to the end).
  // With a write mode, Unlock stores the copy back into the file; a stream
  // that cannot write refuses write modes.
  uint8_t* Lock(uint32_t offset, uint32_t count, uint32_t mode) override;
  // Ends a Lock, storing a write-mode copy back; then flushes.
  bool Unlock() override;

  // Flush, then ask the operating system to put the file on the disk.
  bool Sync();
  // Changes the advisory lock the stream holds on its open file (see the
  // share flags above) without closing it. kExclusive fails while another
  // opener holds the file ("is in use by another program"); the stream then
  // holds its shared lock again, unless another opener took the file
  // exclusively in the moment between. kShared always lets others share.
  enum class FileLock { kShared, kExclusive };
  bool Relock(FileLock lock);
  // Flushes and closes the file, reporting any failure. The stream can be
  // reopened with Open().
  bool Close();
  const std::u16string& Path() const { return path_; }
  // The file the stream has open (not whatever its path names now); nothing
  // while it is closed.
  std::optional<FileIdentity> Identity() const;
  // The descriptor of the open file (-1 while it is closed), for what
  // concerns the file itself rather than its bytes, such as its mode: reads
  // and writes go through the stream, whose buffer the descriptor misses.
  int Descriptor() const { return file_ ? ::fileno(file_) : -1; }
  const std::string& LastError() const { return error_; }

 protected:
  // Records the reason of a failure; always returns false.
  bool Fail(std::string reason);

 private:
  bool NotOpen();
  bool OpenFile(const std::u16string& path, const std::u16string& mode);
  bool FlushBuffer();
  // Brings the C library's buffer back in line with position_ after the file
  // was changed underneath it.
  bool Resync();
  bool Truncate(uint32_t n);
  // Copies count bytes of src's file from srcOffset to this file at the
  // position, which then moves past them; src's position stays.
  bool CopyFileBytes(KaBaseFileStream& src, uint32_t srcOffset, uint32_t count);
  enum class Direction { kNone, kRead, kWrite };
  bool SwitchTo(Direction direction);

  std::FILE* file_ = nullptr;
  std::u16string path_;
  std::u16string mode_;
  uint32_t flags_;
  KaMemStream lockBuffer_;
  uint32_t position_ = 0;
  uint32_t writtenEnd_ = 0;  // end of the furthest write not yet seen by fstat
  Direction direction_ = Direction::kNone;
  bool readOnly_ = true;
  bool lockWritesBack_ = false;
  uint32_t lockOffset_ = 0;
  uint32_t lockCount_ = 0;
  std::string error_;
};

// A file stream's reason told of "it", for a user who knows which file it
// was: the reason of an open of path that failed becomes "it cannot be read:
// No such file or directory", "it is in use by another program", ...
std::string ReasonOfTheFile(const std::string& reason, const std::u16string& path);
