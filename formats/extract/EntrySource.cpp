/*
 * Reopens the archive behind a file stream as its own read-only descriptor and copies byte ranges
 * from it to another descriptor. It tries copy_file_range first; when the system refuses that call
 * for these files, it uses pread and write in blocks of at most one megabyte. Both paths pass
 * explicit source offsets and never move the source descriptor's position, which lets several
 * threads share it.
 */
#include "formats/extract/EntrySource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/stream/KaBaseFileStream.h"
#include "common/system/RegularFile.h"
#include "common/text/Utf.h"
#include "formats/reason/FormatReasons.h"

namespace {

constexpr size_t kCopyBlock = size_t{1} << 20;

template <const ReasonCode& what>
bool SystemError(std::string& error) {
  // The reason is built from errno at once, before another call can change it.
  error = Reason<what>(Errno{errno});
  return false;
}

bool EndsEarly(std::string& error) {
  error = Reason(reasons::kEntryBytesEndEarly);
  return false;
}

// pread and write, for systems and files where copy_file_range does not go.
bool CopyByBlocks(int from, off_t offset, int to, size_t size, std::string& error) {
  std::vector<char> block(std::min(size, kCopyBlock));
  while (size > 0) {
    // Reads at an explicit offset; a short read only makes this round smaller.
    const ssize_t got = ::pread(from, block.data(), std::min(size, block.size()), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemError<reasons::kCannotReadEntryBytesWhy>(error);
    // Zero bytes means the file ended before size bytes were copied, e.g. offset 1000 and size
    // 60000 on a file of 4096 bytes.
    if (got == 0) return EndsEarly(error);
    // write may take fewer bytes than asked, so it loops until the whole block read is out.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, block.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return SystemError<reasons::kCannotWriteOutput>(error);
      done += put;
    }
    offset += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool CopyRange(int from, off_t offset, int to, size_t size, std::string& error) {
  while (size > 0) {
    // copy_file_range advances offset itself; the null output offset writes at the position of
    // `to` and advances it.
    const ssize_t n = ::copy_file_range(from, &offset, to, nullptr, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // These errors mean the call cannot serve these files (another file system, an unsupported
    // file, no support). The rest, from the current offset, goes by blocks after whatever was
    // already copied.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)) {
      return CopyByBlocks(from, offset, to, size, error);
    }
    if (n < 0) return SystemError<reasons::kCannotCopyEntryBytes>(error);
    if (n == 0) return EndsEarly(error);
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool EntrySource::Open(KaIStream& source) {
  auto* file = dynamic_cast<KaBaseFileStream*>(&source);
  if (!file || file->Path().empty() || !file->Open()) return false;
  // Buffered writes are pushed out so that the file on disk matches the stream before their sizes
  // are compared.
  if (file->GetFlags() & kStreamWritable) file->Flush();
  struct stat st {};
  UniqueFd fd = OpenRegularFile(WideToUtf8(file->Path()), O_RDONLY, nullptr, &st);
  // A size that differs from the stream's means the path does not show the stream's file as it
  // stands, so the caller falls back to the stream.
  if (!fd || st.st_size != file->GetSize()) return false;
  fd_ = std::move(fd);
  return true;
}

bool EntrySource::CopyTo(int to, uint32_t offset, uint32_t size, std::string& error) const {
  return CopyRange(fd_.Get(), offset, to, size, error);
}
