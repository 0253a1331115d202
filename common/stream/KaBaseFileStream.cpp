/*
 * Implements the disk file stream over a C library FILE wrapped around a locked regular-file
 * descriptor. The stream keeps its own position_ and writtenEnd_ instead of asking the FILE.
 * Resync seeks the FILE back to position_ after a change of read/write direction, after a failure,
 * or after a copy or resize done on the descriptor. Every failing path goes through Fail, which
 * stores the reason for LastError. Copies between two file streams bypass the FILE buffers, and
 * Lock stages bytes in the lockBuffer_ memory stream until Unlock.
 */
#include "common/stream/KaBaseFileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "common/reason/CommonReasons.h"
#include "common/system/RegularFile.h"
#include "common/text/Utf.h"

namespace {

// Chunk size for ReadTo and WriteFrom when the other stream is neither a file stream nor
// memory-backed: 25000 bytes go as 10240, 10240 and 4520.
constexpr uint32_t kChunk = 10240;
constexpr uint32_t kCopyBuffer = 1 << 20;
constexpr uint32_t kShareFlags = kStreamShareRead | kStreamShareWrite;

// flags go to open(2), and stdioMode goes to fdopen and must agree with them; truncate is done by
// OpenFile after the lock is taken.
struct OpenMode {
  int flags = 0;
  bool truncate = false;
  const char* stdioMode = nullptr;
};

// Maps a C library mode to open(2) flags; false for modes we do not offer.
bool ParseMode(const std::u16string& mode, OpenMode& out) {
  std::u16string m;
  for (char16_t c : mode)
    if (c != u'b' && c != u't') m += c;
  // No mode passes O_TRUNC: emptying the file before flock succeeds could wipe a file another
  // stream holds.
  if (m == u"r") out = {O_RDONLY, false, "rb"};
  else if (m == u"r+") out = {O_RDWR, false, "rb+"};
  else if (m == u"w") out = {O_WRONLY | O_CREAT, true, "wb"};
  else if (m == u"w+") out = {O_RDWR | O_CREAT, true, "wb+"};
  else return false;
  return true;
}

// The reasons of a file stream that name the file, and what each becomes
// when said of "it".
constexpr std::pair<const ReasonCode*, const ReasonCode*> kSaidOfIt[] = {
    {&reasons::kFileCannotOpen, &reasons::kItCannotBeRead},
    {&reasons::kFileCannotExamine, &reasons::kItCannotBeExamined},
    {&reasons::kFileIsFolder, &reasons::kItIsFolder},
    {&reasons::kFileNotRegular, &reasons::kItIsNotRegular},
    {&reasons::kFileInUse, &reasons::kItIsInUse},
    {&reasons::kFileTooLarge, &reasons::kItIsTooLarge},
    {&reasons::kFileEndsEarly, &reasons::kItEndsEarly},
};

}  // namespace

// The reason is returned unchanged unless it parses, its file value equals ReasonValueOf(path) and
// its code appears in kSaidOfIt. Then the file value is dropped and the paired code and English
// text are encoded with the remaining values, so kFileInUse becomes kItIsInUse.
std::string ReasonOfTheFile(const std::string& reason, const std::u16string& path) {
  std::optional<ParsedReason> parsed = ParseReason(reason);
  if (!parsed) return reason;
  auto& values = parsed->values;
  const auto file = std::find_if(values.begin(), values.end(), [](const auto& v) { return v.first == "file"; });
  if (file == values.end() || file->second != ReasonValueOf(path)) return reason;
  for (const auto& [of, it] : kSaidOfIt) {
    if (parsed->code != of->code) continue;
    values.erase(file);
    return EncodeReason({std::string(it->code), std::string(it->english), std::move(values)});
  }
  return reason;
}

// An empty path leaves the stream closed with no reason. path_ and mode_ are kept only after a
// successful open, so Open can tell a reopenable stream from one whose first open failed.
KaBaseFileStream::KaBaseFileStream(const std::u16string& path, const std::u16string& mode, uint32_t flags)
    : flags_(flags) {
  if (path.empty()) return;
  if (OpenFile(path, mode)) {
    path_ = path;
    mode_ = mode;
  }
}

// path_ is set only when this stream opened the file, so a temporary stream whose open failed
// unlinks nothing.
KaBaseFileStream::~KaBaseFileStream() {
  if (file_) std::fclose(file_);
  if (!path_.empty() && (flags_ & kStreamTemporary)) ::unlink(WideToUtf8(path_).c_str());
}

bool KaBaseFileStream::Fail(std::string reason) {
  error_ = std::move(reason);
  if (file_) std::clearerr(file_);
  return false;
}

bool KaBaseFileStream::NotOpen() {
  // Keeps the reason the open failed, when there is one.
  return error_.empty() ? Fail(Reason(reasons::kFileNotOpen)) : false;
}

// Runs in order: check the mode, open a regular file, lock it without waiting, read its size,
// truncate for "w", check the size, and wrap the descriptor in a FILE. The stream's fields change
// only after every step succeeds.
bool KaBaseFileStream::OpenFile(const std::u16string& path, const std::u16string& mode) {
  OpenMode m;
  if (!ParseMode(mode, m)) return Fail(Reason(reasons::kFileBadMode));
  // Streams hold files only: a name that leads to a FIFO or a device must
  // neither hold the open nor be read as a file.
  std::string why;
  UniqueFd fd = OpenRegularFile(WideToUtf8(path), m.flags, &why);
  if (!fd) return Fail(std::move(why));
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK, which is reported as in
  // use, instead of blocking.
  const int lock = (flags_ & kShareFlags) ? LOCK_SH : LOCK_EX;
  if (::flock(fd.Get(), lock | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Fail(Reason(reasons::kFileInUse, path));
    return Fail(Reason(reasons::kFileCannotLock, path, Errno{errno}));
  }
  // Its size once the lock is held.
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Fail(Reason(reasons::kFileCannotExamine, path, Errno{errno}));
  // An empty file is left alone: truncating it anyway makes some file
  // systems write it back at close.
  if (m.truncate && st.st_size > 0 && ::ftruncate(fd.Get(), 0) != 0)
    return Fail(Reason(reasons::kFileCannotTruncate, path, Errno{errno}));
  // Sizes must fit 32-bit positions; "w" skips the check because the file is empty by now.
  if (!m.truncate && st.st_size > off_t{kStreamRest}) return Fail(Reason(reasons::kFileTooLarge, path));
  std::FILE* file = ::fdopen(fd.Get(), m.stdioMode);
  if (!file) return Fail(Reason(reasons::kFileCannotOpen, path, Errno{errno}));
  fd.Release();  // the stream owns it now
  file_ = file;
  position_ = 0;
  writtenEnd_ = 0;
  direction_ = Direction::kNone;
  readOnly_ = (m.flags & O_ACCMODE) == O_RDONLY;
  error_.clear();
  return true;
}

bool KaBaseFileStream::Open() {
  if (file_) return true;
  // A stream whose first open failed keeps that reason.
  if (path_.empty()) return error_.empty() ? Fail(Reason(reasons::kFileNoName)) : false;
  return OpenFile(path_, mode_);
}

bool KaBaseFileStream::Close() {
  if (!file_) return true;
  // fflush's errno is restored after fclose so the first failure is the one reported. file_ is
  // dropped even when fclose fails, so the stream counts as closed and Open may reopen it.
  const bool flushed = std::fflush(file_) == 0;
  const int savedErrno = errno;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed) errno = savedErrno;
  if (!flushed || !closed) return Fail(Reason(reasons::kFileCannotWrite, path_, Errno{errno}));
  return true;
}

bool KaBaseFileStream::FlushBuffer() {
  if (std::fflush(file_) != 0) return Fail(Reason(reasons::kFileCannotWrite, path_, Errno{errno}));
  return true;
}

bool KaBaseFileStream::Resync() {
  direction_ = Direction::kNone;
  if (::fseeko(file_, position_, SEEK_SET) != 0) return Fail(Reason(reasons::kFileCannotSeek, path_, Errno{errno}));
  return true;
}

bool KaBaseFileStream::SwitchTo(Direction direction) {
  // The C library wants a seek between reading and writing the same file.
  if (direction == direction_) return true;
  direction_ = direction;
  return Resync();
}

bool KaBaseFileStream::Truncate(uint32_t n) {
  // Buffered writes must reach the file before the resize, or a later flush would put them back
  // past the new end.
  if (!FlushBuffer()) return false;
  // A file that has the size already is left alone: ext4 takes a truncation
  // to 0 as the start of a rewrite and writes the file back when it is
  // closed, which would make emptying an empty file cost a disk write.
  struct stat st {};
  const bool sized = ::fstat(::fileno(file_), &st) == 0 && st.st_size == off_t{n};
  if (!sized && ::ftruncate(::fileno(file_), n) != 0)
    return Fail(Reason(reasons::kFileCannotResize, path_, Errno{errno}));
  writtenEnd_ = std::min(writtenEnd_, n);
  return Resync();
}

bool KaBaseFileStream::Clear() {
  if (!Open()) return false;
  if (readOnly_) return Fail(Reason(reasons::kFileReadOnly));
  if (!Truncate(0)) return false;
  position_ = 0;
  return Resync();
}

bool KaBaseFileStream::IsEof() { return !file_ || position_ >= GetSize(); }

uint32_t KaBaseFileStream::GetSize() {
  if (!file_) return 0;
  struct stat st {};
  // fstat sees only flushed bytes, so the larger of the disk size and writtenEnd_ counts: a
  // 100-byte file with writes buffered up to 150 reports 150. If fstat fails, writtenEnd_ alone is
  // used.
  if (::fstat(::fileno(file_), &st) != 0) return writtenEnd_;
  const uint64_t onDisk = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
  return static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(onDisk, writtenEnd_), kStreamRest));
}

bool KaBaseFileStream::Read(void* buf, uint32_t count) {
  if (!file_) return NotOpen();
  if (!buf) return false;
  if (count == kStreamRest) {
    const uint32_t size = GetSize();
    count = position_ < size ? size - position_ : 0;
  }
  if (count == 0) return true;
  if (!SwitchTo(Direction::kRead)) return false;
  const size_t got = std::fread(buf, 1, count, file_);
  if (got == count) {
    position_ += count;
    return true;
  }
  // A short count without ferror means the file ended. Either way the FILE may have moved, so
  // Resync puts it back at position_, which did not change.
  const bool ioError = std::ferror(file_);
  const std::string reason =
      ioError ? Reason(reasons::kFileCannotRead, path_, Errno{errno}) : Reason(reasons::kFileEndsEarly, path_);
  std::clearerr(file_);
  Resync();
  return Fail(reason);
}

bool KaBaseFileStream::Write(const void* buf, uint32_t count) {
  if (!file_) return NotOpen();
  if (!buf) return false;
  if (count == 0) return true;
  if (readOnly_) return Fail(Reason(reasons::kFileReadOnly));
  // Computed in 64 bits so a write passing kStreamRest is refused instead of wrapping: position
  // 0xFFFFFFF0 plus 32 bytes gives 0x100000010.
  const uint64_t end = uint64_t{position_} + count;
  if (end > kStreamRest) return Fail(Reason(reasons::kFileWouldBeTooLarge, path_));
  if (!SwitchTo(Direction::kWrite)) return false;
  if (std::fwrite(buf, 1, count, file_) != count) {
    const std::string reason = Reason(reasons::kFileCannotWrite, path_, Errno{errno});
    std::clearerr(file_);
    Resync();
    return Fail(reason);
  }
  position_ = static_cast<uint32_t>(end);
  writtenEnd_ = std::max(writtenEnd_, position_);
  return true;
}

// Checks count against what is left before any byte moves, then picks a path by dst's kind: a
// descriptor copy for a file stream, an in-place fill through Lock for a memory-backed one, and
// lockBuffer_ chunks otherwise.
bool KaBaseFileStream::ReadTo(KaIStream& dst, uint32_t count) {
  if (!file_) return NotOpen();
  if (&dst == this || !dst.Open()) return false;
  const uint32_t size = GetSize();
  const uint32_t available = position_ < size ? size - position_ : 0;
  if (count == kStreamRest) count = available;
  if (count == 0) return true;
  if (count > available) return Fail(Reason(reasons::kFileEndsEarly, path_));

  if (auto* file = dynamic_cast<KaBaseFileStream*>(&dst)) {
    // The copy runs on dst with this stream as its source and bypasses this FILE, so position_ is
    // advanced by hand and Resync seeks to it.
    if (!file->CopyFileBytes(*this, position_, count)) return Fail(file->LastError());
    position_ += count;
    return Resync();
  }
  if (dst.GetFlags() & kStreamMemoryBacked) {
    uint8_t* p = dst.Lock(dst.Tell(), count, kLockWrite);
    if (!p) return Fail(Reason(reasons::kOutOfMemory));
    const bool ok = Read(p, count);
    dst.Unlock();
    return ok && dst.Seek(count, kSeekCurrent);
  }
  if (!lockBuffer_.SetSize(kChunk)) return Fail(Reason(reasons::kOutOfMemory));
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kChunk, count - done);
    if (!Read(lockBuffer_.Data(), n)) return false;
    if (!dst.Write(lockBuffer_.Data(), n)) return Fail(Reason(reasons::kFileCannotWriteDestination));
    done += n;
  }
  return true;
}

// Takes the bytes from src's position; on the chunked path src is sought back there afterwards,
// even after a failure.
bool KaBaseFileStream::WriteFrom(KaIStream& src, uint32_t count) {
  if (!file_) return NotOpen();
  if (&src == this || !src.Open()) return false;
  if (count == kStreamRest) count = src.GetSize();
  if (count == 0) return true;
  const uint32_t srcPosition = src.Tell();
  const uint32_t srcSize = src.GetSize();
  if (srcPosition > srcSize || count > srcSize - srcPosition) return Fail(Reason(reasons::kFileSourceTooShort));

  if (auto* file = dynamic_cast<KaBaseFileStream*>(&src)) return CopyFileBytes(*file, srcPosition, count);
  if (src.GetFlags() & kStreamMemoryBacked) {
    const uint8_t* p = src.Lock(srcPosition, count, kLockRead);
    if (!p) return Fail(Reason(reasons::kFileCannotReachSource));
    const bool ok = Write(p, count);
    src.Unlock();
    return ok;
  }
  if (!lockBuffer_.SetSize(kChunk)) return Fail(Reason(reasons::kOutOfMemory));
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kChunk, count - done);
    if (!src.Read(lockBuffer_.Data(), n)) {
      src.Seek(srcPosition, kSeekBegin);
      return Fail(Reason(reasons::kFileCannotReadSource));
    }
    if (!Write(lockBuffer_.Data(), n)) {
      src.Seek(srcPosition, kSeekBegin);
      return false;
    }
    done += n;
  }
  src.Seek(srcPosition, kSeekBegin);
  return true;
}

// Tries copy_file_range first, which advances from and to itself. The first EXDEV, EINVAL, ENOSYS
// or EOPNOTSUPP switches for good to pread/pwrite through a buffer allocated on first use.
bool KaBaseFileStream::CopyFileBytes(KaBaseFileStream& src, uint32_t srcOffset, uint32_t count) {
  if (readOnly_) return Fail(Reason(reasons::kFileReadOnly));
  const uint64_t end = uint64_t{position_} + count;
  if (end > kStreamRest) return Fail(Reason(reasons::kFileWouldBeTooLarge, path_));
  // Bytes still in either C library buffer must reach the files first; the
  // copy then works on the descriptors at explicit offsets.
  if (!FlushBuffer()) return false;
  if (src.direction_ == Direction::kWrite && !src.FlushBuffer()) return Fail(src.LastError());
  const int in = ::fileno(src.file_), out = ::fileno(file_);
  off_t from = srcOffset, to = position_;
  uint32_t left = count;
  bool kernel = true;
  std::unique_ptr<uint8_t[]> buffer;
  while (left > 0) {
    ssize_t n = -1;
    if (kernel) {
      n = ::copy_file_range(in, &from, out, &to, left, 0);
      // Some file systems, and pairs of them, cannot copy in the kernel.
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        kernel = false;
        continue;
      }
    } else {
      if (!buffer) buffer.reset(new (std::nothrow) uint8_t[kCopyBuffer]);
      if (!buffer) return Fail(Reason(reasons::kOutOfMemory));
      n = ::pread(in, buffer.get(), std::min(left, kCopyBuffer), from);
      // pwrite may write fewer bytes than asked; the loop resumes at put until all n bytes read
      // are written, and EINTR retries with w set to 0.
      for (ssize_t put = 0, w; n > 0 && put < n; put += w) {
        w = ::pwrite(out, buffer.get() + put, static_cast<size_t>(n - put), to + put);
        if (w < 0 && errno == EINTR) w = 0;
        if (w < 0) {
          const std::string reason = Reason(reasons::kFileCannotWrite, path_, Errno{errno});
          Resync();
          return Fail(reason);
        }
      }
      if (n > 0) {
        from += n;
        to += n;
      }
    }
    // EINTR retries the same piece. A return of 0 means src holds fewer bytes than asked, which is
    // reported as the source ending early.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = n < 0 ? Reason(reasons::kFileCannotCopyFrom, src.path_, Errno{errno})
                                       : Reason(reasons::kFileEndsEarly, src.path_);
      Resync();
      return Fail(reason);
    }
    left -= static_cast<uint32_t>(n);
  }
  position_ = static_cast<uint32_t>(end);
  writtenEnd_ = std::max(writtenEnd_, position_);
  return Resync();
}

bool KaBaseFileStream::SetSize(uint32_t n) {
  if (!file_) return NotOpen();
  if (n == kStreamRest) return false;
  if (readOnly_) return Fail(Reason(reasons::kFileReadOnly));
  if (!Truncate(n)) return false;
  position_ = 0;
  return Resync();
}

bool KaBaseFileStream::Reserve(uint32_t n) {
  if (!file_) return NotOpen();
  if (n == 0 || n == kStreamRest) return false;
  if (GetSize() >= n) return true;
  if (readOnly_) return Fail(Reason(reasons::kFileReadOnly));
  return Truncate(n);
}

bool KaBaseFileStream::Flush() {
  if (!file_) return NotOpen();
  return FlushBuffer();
}

std::optional<FileIdentity> KaBaseFileStream::Identity() const {
  if (!file_) return std::nullopt;
  return IdentityOfOpenFile(::fileno(file_));
}

// kShared converts the held lock without waiting. A failed exclusive conversion may have dropped
// the old lock, so a shared one is asked for again, with errno restored to the exclusive attempt's
// cause.
bool KaBaseFileStream::Relock(FileLock lock) {
  if (!file_) return NotOpen();
  const int fd = ::fileno(file_);
  if (lock == FileLock::kShared) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return true;
    return Fail(Reason(reasons::kFileCannotLock, path_, Errno{errno}));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  // A conversion that fails has given up the lock held before it.
  const int error = errno;
  ::flock(fd, LOCK_SH | LOCK_NB);
  errno = error;
  if (error == EWOULDBLOCK) return Fail(Reason(reasons::kFileInUse, path_));
  return Fail(Reason(reasons::kFileCannotLock, path_, Errno{error}));
}

bool KaBaseFileStream::Sync() {
  if (!Flush()) return false;
  if (::fsync(::fileno(file_)) != 0) return Fail(Reason(reasons::kFileCannotWrite, path_, Errno{errno}));
  return true;
}

// target is a 32-bit sum, so kSeekCurrent wraps modulo 2^32. kSeekEnd reads offset as signed: size
// 100 with 0xFFFFFFF6 (-10) gives 90, and -101 fails.
bool KaBaseFileStream::Seek(uint32_t offset, uint32_t origin) {
  if (!file_) return NotOpen();
  uint32_t target = 0;
  switch (origin) {
    case kSeekBegin:
      target = offset;
      break;
    case kSeekCurrent:
      if (offset == 0) return true;
      target = position_ + offset;
      break;
    case kSeekEnd: {
      const int64_t t = int64_t{GetSize()} + static_cast<int32_t>(offset);
      if (t < 0) return Fail(Reason(reasons::kFileSeekBeforeStart, path_));
      target = static_cast<uint32_t>(t);
      break;
    }
    default:
      return false;
  }
  // A seek to the current position keeps the FILE's buffer. Otherwise the fseeko already separates
  // reads from writes, so the direction resets.
  if (target == position_) return true;
  direction_ = Direction::kNone;
  if (::fseeko(file_, target, SEEK_SET) != 0) {
    std::clearerr(file_);
    return Fail(Reason(reasons::kFileCannotSeek, path_, Errno{errno}));
  }
  position_ = target;
  return true;
}

// Offsets at or past the end are refused, so an empty file cannot be locked. The earlier position
// is restored whether or not ReadTo succeeds, and the range is recorded for Unlock only on
// success.
uint8_t* KaBaseFileStream::Lock(uint32_t offset, uint32_t count, uint32_t mode) {
  if (!file_) return nullptr;
  const uint32_t size = GetSize();
  if (offset >= size) return nullptr;
  if (count == kStreamRest) count = size - offset;
  if (uint64_t{offset} + count > size) return nullptr;
  const bool writes = (mode & kLockWrite) != 0;
  if (writes && readOnly_) {
    Fail(Reason(reasons::kFileReadOnly));
    return nullptr;
  }
  const uint32_t before = position_;
  lockBuffer_.Clear();
  const bool ok = Seek(offset, kSeekBegin) && ReadTo(lockBuffer_, count);
  Seek(before, kSeekBegin);
  if (!ok) return nullptr;
  lockWritesBack_ = writes;
  lockOffset_ = offset;
  lockCount_ = count;
  return lockBuffer_.Data();
}

bool KaBaseFileStream::Unlock() {
  if (!file_) return NotOpen();
  bool ok = true;
  // The flag is cleared first so a failed write-back is not retried by the next Unlock; the
  // position is restored and the flush runs even when the write fails.
  if (lockWritesBack_) {
    lockWritesBack_ = false;
    const uint32_t before = position_;
    ok = Seek(lockOffset_, kSeekBegin) && Write(lockBuffer_.Data(), lockCount_);
    ok = Seek(before, kSeekBegin) && ok;
  }
  return FlushBuffer() && ok;
}
