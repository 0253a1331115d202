#include "formats/extract/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/replace/OpenFileStream.h"
#include "common/stream/KaFileStreams.h"
#include "common/text/Utf.h"

namespace {

constexpr size_t kCopyBlock = size_t{1} << 20;

bool SystemError(std::string& error, const std::string& what) {
  error = what + ": " + std::strerror(errno);
  return false;
}

// pread and write, for systems and files where copy_file_range does not go.
bool CopyByBlocks(int from, off_t offset, int to, size_t size, std::string& error) {
  std::vector<char> block(std::min(size, kCopyBlock));
  while (size > 0) {
    const ssize_t got = ::pread(from, block.data(), std::min(size, block.size()), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return SystemError(error, "cannot read the entry's bytes");
    if (got == 0) {
      error = "the entry's bytes end early";
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, block.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return SystemError(error, "cannot write");
      done += put;
    }
    offset += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool CopyRange(int from, off_t offset, int to, size_t size, std::string& error) {
  while (size > 0) {
    const ssize_t n = ::copy_file_range(from, &offset, to, nullptr, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)) {
      return CopyByBlocks(from, offset, to, size, error);
    }
    if (n < 0) return SystemError(error, "cannot copy the entry's bytes");
    if (n == 0) {
      error = "the entry's bytes end early";
      return false;
    }
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

const ConfinedFolder* OutputFolder::For(const ConfinedTarget& target, std::string& error) {
  if (open_ && folder_.Path() == target.folder) return &folder_;
  open_ = folder_.Open(target.folder, error);
  return open_ ? &folder_ : nullptr;
}

bool WriteOutputFile(OutputFolder& folder, const ConfinedTarget& target, const OutputWriter& write,
                     std::string& error) {
  const ConfinedFolder* root = folder.For(target, error);
  ConfinedOutputFile file;
  if (!root || !file.Create(*root, target, error)) return false;
  KaOFileStream out(file.StreamPath());
  if (!OpenFileStream(out, error)) return false;
  if (!write(out, error)) {
    if (error.empty()) error = out.LastError();
    if (error.empty()) error = "cannot write " + WideToUtf8(target.Path());
    return false;
  }
  if (!out.Close()) {
    error = "cannot write " + WideToUtf8(target.Path()) + ": " + out.LastError();
    return false;
  }
  return file.Commit(error);
}

bool CopyToOutputFile(const ConfinedFolder& root, const ConfinedTarget& target, int sourceFd, uint32_t offset,
                      uint32_t size, std::string& error, const PutInPlace& putInPlace) {
  ConfinedOutputFile file;
  if (!file.Create(root, target, error)) return false;
  if (!CopyRange(sourceFd, offset, file.Fd(), size, error)) return false;
  return putInPlace ? putInPlace(file, error) : file.Commit(error);
}
