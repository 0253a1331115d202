/*
 * Writes a new archive into a temporary file beside its target, through EditFiles so that each
 * file operation can be substituted. Create makes and opens the file, WriteAt and CopyFrom fill it
 * at absolute offsets, and Finish seals it. CopyFrom copies inside the kernel and falls back to
 * CopyByBlocks through memory. Every failure passes through Fail, which keeps the first reason and
 * closes the descriptor, so WriteAt, CopyFrom and Finish then stop at their descriptor check.
 */
#include "formats/edit/ArchiveOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/system/ReadFullyAt.h"
#include "common/text/Utf.h"
#include "formats/edit/EditFiles.h"
#include "formats/reason/FormatReasons.h"

namespace {

// Upper bound of the memory buffer used by CopyByBlocks; a smaller copy allocates only its own
// size.
constexpr size_t kCopyBlock = size_t{1} << 20;

}  // namespace

bool ArchiveOutput::Fail(std::string reason) {
  // Only the first reason is kept, so a later kNewArchiveNotOpen does not hide the cause.
  if (error_.empty()) error_ = std::move(reason);
  // Closing here is what makes every later call fail at its fd_ check.
  fd_.Reset();
  return false;
}

template <const ReasonCode& what>
bool ArchiveOutput::SystemFail() {
  // errno is read here, so this must be called right after the failing system call.
  return Fail(Reason<what>(temp_.Path(), Errno{errno}));
}

bool ArchiveOutput::Create(const std::u16string& target) {
  // Fail only records a reason when error_ is empty, so this clearing lets a retried Create report
  // its own failure.
  error_.clear();
  if (!EditFiles::Current().CreateTemp(temp_, target))
    return Fail(temp_.LastError().empty() ? Reason(reasons::kCannotCreateNewArchive) : temp_.LastError());
  // The file is reopened by path after TempFile made it; O_CLOEXEC keeps child processes from
  // inheriting it.
  fd_ = UniqueFd(::open(WideToUtf8(temp_.Path()).c_str(), O_RDWR | O_CLOEXEC));
  if (!fd_) return SystemFail<reasons::kFileCannotOpen>();
  return true;
}

bool ArchiveOutput::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!fd_) return Fail(Reason(reasons::kNewArchiveNotOpen));
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A write may take fewer bytes than asked: writing 10 bytes, a put of 6 moves offset by 6 and
  // leaves size 4 for the next pass; EINTR is retried, and 0 counts as failure so the loop cannot
  // spin.
  while (size > 0) {
    const ssize_t put = EditFiles::Current().PWrite(fd_.Get(), bytes, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return SystemFail<reasons::kFileCannotWrite>();
    bytes += put;
    offset += static_cast<uint64_t>(put);
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool ArchiveOutput::CopyByBlocks(int fromFd, uint64_t fromOffset, uint64_t offset, uint64_t size) {
  // A size of 0 gives an empty buffer and the loop below does not run.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(size, kCopyBlock)));
  while (size > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, block.size()));
    const ssize_t got = ::pread(fromFd, block.data(), want, static_cast<off_t>(fromOffset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(Reason(reasons::kCannotReadArchive, Errno{errno}));
    // A read of 0 bytes means the source ended inside the requested range.
    if (got == 0) return Fail(Reason(reasons::kArchiveEndsInEntry));
    if (!WriteAt(offset, block.data(), static_cast<size_t>(got))) return false;
    fromOffset += static_cast<uint64_t>(got);
    offset += static_cast<uint64_t>(got);
    size -= static_cast<uint64_t>(got);
  }
  return true;
}

bool ArchiveOutput::CopyFrom(int fromFd, uint64_t fromOffset, uint64_t offset, uint64_t size) {
  if (!fd_) return Fail(Reason(reasons::kNewArchiveNotOpen));
  // CopyFileRange advances from and to itself, so on a fallback the remaining range resumes where
  // the kernel copy stopped.
  auto from = static_cast<off_t>(fromOffset);
  auto to = static_cast<off_t>(offset);
  while (size > 0) {
    const ssize_t n = EditFiles::Current().CopyFileRange(fromFd, &from, fd_.Get(), &to, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    // Copies between file systems, or on ones that cannot copy inside the
    // kernel, go through memory.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
      return CopyByBlocks(fromFd, static_cast<uint64_t>(from), static_cast<uint64_t>(to), size);
    if (n < 0) return SystemFail<reasons::kFileCannotWrite>();
    if (n == 0) return Fail(Reason(reasons::kArchiveEndsInEntry));
    // Only size is reduced here; from and to were moved by the call.
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

bool ArchiveOutput::Finish(uint64_t size, const std::vector<uint8_t>& head) {
  if (!fd_) return Fail(Reason(reasons::kNewArchiveNotOpen));
  // Synced first so the size and read-back checks see what reached the disk.
  if (EditFiles::Current().FSync(fd_.Get()) != 0) return SystemFail<reasons::kFileCannotWrite>();
  struct stat st {};
  if (::fstat(fd_.Get(), &st) != 0) return SystemFail<reasons::kFileCannotExamine>();
  if (static_cast<uint64_t>(st.st_size) != size)
    return Fail(Reason(reasons::kNewArchiveWrongSize, temp_.Path(), st.st_size, size));
  // The first head.size() bytes are read back and compared, so an index that does not read back
  // fails the archive.
  std::vector<uint8_t> back(head.size());
  if (!ReadFullyAt(fd_.Get(), back.data(), back.size(), 0)) return SystemFail<reasons::kFileCannotReadBack>();
  if (back != head) return Fail(Reason(reasons::kNewIndexDoesNotReadBack, temp_.Path()));
  // Released before closing so fd_ is empty either way; an error from close is still treated as a
  // failed write.
  if (::close(fd_.Release()) != 0) return SystemFail<reasons::kFileCannotWrite>();
  // Written, the file takes the permission bits of the file it replaces.
  if (!temp_.ApplyTargetMode()) return Fail(temp_.LastError());
  return true;
}
