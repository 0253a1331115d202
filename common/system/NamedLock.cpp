/*
 * Implements NamedLock by mapping a lock name to a file in the runtime folder and holding an
 * exclusive, non-blocking flock on that file. TryAcquire and TakeHandedOn both release any lock
 * already held and then call LockPath, which clears error_ and checks the name. TryAcquire opens
 * or creates the file itself, whereas TakeHandedOn accepts descriptor kPassedFd only when it
 * refers to that same file. Acquire repeats TryAcquire until the result is no longer busy or the
 * deadline has passed.
 */
#include "common/system/NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "common/system/FileIdentity.h"
#include "common/system/Process.h"
#include "common/system/RuntimeFolder.h"
#include "common/text/Utf.h"

namespace {

constexpr size_t kMaxFileName = 255;

bool KeptAsIs(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

}  // namespace

std::string NamedLock::FileName(std::u16string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : WideToUtf8(name)) {
    if (KeptAsIs(c)) {
      out += static_cast<char>(c);
      continue;
    }
    // Each other byte becomes three characters. For example, a space (0x20) becomes "%20" and '/'
    // becomes "%2F", so an encoded name cannot contain a path separator. '%' itself becomes "%25",
    // so two different names never give the same file.
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out + ".lock";
}

std::string NamedLock::LockPath(std::u16string_view name) {
  error_.clear();
  const std::string fileName = FileName(name);
  // The length is checked on the encoded form, since every escaped byte takes three characters.
  if (name.empty() || fileName.size() > kMaxFileName) {
    error_ = name.empty() ? "a lock needs a name" : "the lock name is too long";
    return {};
  }
  const std::u16string folder = GetRuntimeFolder(&error_);
  if (folder.empty()) return {};
  return WideToUtf8(folder) + fileName;
}

NamedLock::Result NamedLock::TryAcquire(std::u16string_view name) {
  Release();
  const std::string path = LockPath(name);
  if (path.empty()) return Result::kFailed;
  // O_NOFOLLOW makes the open fail when the lock path is a symbolic link. Mode 0600 limits the
  // file to its owner.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    error_ = "cannot open the lock file " + path + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  // With LOCK_NB, a lock held through any other open of the file fails at once with EWOULDBLOCK,
  // which is reported as busy.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Result::kBusy;
    error_ = "cannot lock " + path + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  // The descriptor is kept only once the lock is held. On every failure before this point, fd is
  // dropped.
  fd_ = std::move(fd);
  return Result::kAcquired;
}

bool NamedLock::TakeHandedOn(std::u16string_view name) {
  Release();
  const std::string path = LockPath(name);
  const std::optional<FileIdentity> handed = IdentityOfOpenFile(kPassedFd);
  // The identity of the open descriptor must equal that of the file at the lock path, so an
  // unrelated descriptor is left untouched.
  if (path.empty() || !handed || handed != IdentityOfFile(Utf8ToWide(path))) return false;
  // The lock must be held or taken without waiting, and close-on-exec is set again before the
  // descriptor is adopted.
  if (::flock(kPassedFd, LOCK_EX | LOCK_NB) != 0 || ::fcntl(kPassedFd, F_SETFD, FD_CLOEXEC) != 0) return false;
  fd_ = UniqueFd(kPassedFd);
  return true;
}

NamedLock::Result NamedLock::Acquire(std::u16string_view name, std::chrono::milliseconds timeout) {
  // The deadline is fixed once on the steady clock, which changes to the wall clock do not move.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const Result result = TryAcquire(name);
    // The check comes after each attempt, so even a zero timeout tries once. kAcquired and kFailed
    // return at once.
    if (result != Result::kBusy || std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
