#include "formats/extract/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/replace/OpenFileStream.h"
#include "common/replace/TempFile.h"
#include "common/stream/KaFileStreams.h"
#include "common/system/FileOps.h"
#include "common/system/UniqueFd.h"
#include "common/text/Utf.h"

namespace {

constexpr size_t kCopyBlock = size_t{1} << 20;

bool SystemError(std::string& error, const std::string& what) {
  error = what + ": " + std::strerror(errno);
  return false;
}

// The temporary file that becomes path; its folder is created first.
bool MakeTemp(const std::u16string& path, TempFile& temp, std::string& error) {
  if (path.empty() || !CreateParentFolder(path)) return SystemError(error, "cannot create the folder of " + WideToUtf8(path));
  if (temp.Create(path)) return true;
  error = temp.LastError();
  return false;
}

bool PutInPlace(TempFile& temp, const std::u16string& path, std::string& error) {
  if (std::rename(WideToUtf8(temp.Path()).c_str(), WideToUtf8(path).c_str()) != 0) {
    return SystemError(error, "cannot put " + WideToUtf8(path) + " in place");
  }
  temp.Keep();
  return true;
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

bool WriteOutputFile(const std::u16string& path, const OutputWriter& write, std::string& error) {
  TempFile temp;
  if (!MakeTemp(path, temp, error)) return false;
  KaOFileStream out(temp.Path());
  if (!OpenFileStream(out, error)) return false;
  if (!write(out, error)) {
    if (error.empty()) error = out.LastError();
    if (error.empty()) error = "cannot write " + WideToUtf8(path);
    return false;
  }
  if (!out.Close()) {
    error = out.LastError();
    return false;
  }
  return PutInPlace(temp, path, error);
}

bool CopyToOutputFile(const std::u16string& path, int sourceFd, uint32_t offset, uint32_t size, std::string& error) {
  TempFile temp;
  if (!MakeTemp(path, temp, error)) return false;
  UniqueFd out(::open(WideToUtf8(temp.Path()).c_str(), O_WRONLY | O_CLOEXEC));
  if (!out) return SystemError(error, "cannot open " + WideToUtf8(temp.Path()));
  if (!CopyRange(sourceFd, offset, out.Get(), size, error)) return false;
  if (::close(out.Release()) != 0) return SystemError(error, "cannot write " + WideToUtf8(path));
  return PutInPlace(temp, path, error);
}
