#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/replace/FileSwap.h"

class KaIStream;
class TempFile;

// The file operations through which archive rebuilds write and install a new
// archive file, and in-place edits write into the archive's own. They are
// gathered here so that tests can make any of them fail (a full disk, a
// failing rename, a damaged file after the swap), or act as another program
// between them, while running as root, where permissions provoke nothing.
// Each has the contract of the call it stands for; the default is that call.
class EditFiles {
 public:
  virtual ~EditFiles() = default;

  // TempFile::Create.
  virtual bool CreateTemp(TempFile& temp, const std::u16string& target);
  virtual ssize_t PWrite(int fd, const void* data, size_t size, off_t offset);
  virtual ssize_t CopyFileRange(int from, off_t* fromOffset, int to, off_t* toOffset, size_t size);
  virtual int FSync(int fd);
  // FileSwap::Install.
  virtual bool Install(FileSwap& swap);
  // The exchange of two names in one step (ExchangeNames, FileSwap.h) by
  // which the swap of an archive's file puts the new file in and the old one
  // back.
  virtual bool ExchangeNames(const std::string& a, const std::string& b);
  // Runs where the swap of an archive's file has checked what the archive's
  // path names and is about to take that out (FileSwap::Between); nothing.
  virtual void BetweenSwapSteps(FileSwap::Step step);
  // Seek, Write and Flush of size bytes at position of an archive's source.
  virtual bool WriteAt(KaIStream& source, uint32_t position, const void* data, uint32_t size);

  // The operations in force.
  static EditFiles& Current();
};

// Puts other operations in force for as long as it lives (tests).
class ScopedEditFiles {
 public:
  explicit ScopedEditFiles(EditFiles& files);
  ~ScopedEditFiles();
  ScopedEditFiles(const ScopedEditFiles&) = delete;
  ScopedEditFiles& operator=(const ScopedEditFiles&) = delete;

 private:
  EditFiles* previous_;
};
