#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/reason/Reason.h"
#include "common/replace/TempFile.h"
#include "common/system/UniqueFd.h"

// The temporary file into which a new archive is written, beside the file it
// is to replace (TempFile.h: a new hidden file with the target's owner, marked
// as in use while this object holds it). Every operation goes through EditFiles and is checked; the
// first failure is kept in LastError() and makes every later call fail. The
// file is removed when the object dies, unless Keep() said that it has taken
// its place.
class ArchiveOutput {
 public:
  // Creates the file (again, after a failure).
  bool Create(const std::u16string& target);

  // Writes size bytes at offset.
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  // Copies size bytes at fromOffset of the file open as fromFd to offset,
  // inside the kernel where the file systems allow it. Bytes missing from
  // the source fail the copy.
  bool CopyFrom(int fromFd, uint64_t fromOffset, uint64_t offset, uint64_t size);
  // Syncs the file to the disk, checks that it is size bytes long and that
  // it starts with head, closes it and gives it the target's permission
  // bits.
  bool Finish(uint64_t size, const std::vector<uint8_t>& head);

  const std::u16string& Path() const { return temp_.Path(); }
  // The file the last Create made or, when it failed, tried to make.
  const std::u16string& AttemptedPath() const { return temp_.AttemptedPath(); }
  void Keep() { temp_.Keep(); }
  const std::string& LastError() const { return error_; }

 private:
  bool Fail(std::string reason);
  // Fails with the reason what, of the new archive and errno.
  template <const ReasonCode& what>
  bool SystemFail();
  bool CopyByBlocks(int fromFd, uint64_t fromOffset, uint64_t offset, uint64_t size);

  TempFile temp_;
  UniqueFd fd_;
  std::string error_;
};
