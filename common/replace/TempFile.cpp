#include "common/replace/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "common/text/Utf.h"

namespace {

constexpr size_t kRandomLength = 8;
constexpr int kAttempts = 100;
constexpr size_t kMaxNameBytes = 255;

std::string RandomPart() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string out;
  for (size_t i = 0; i < kRandomLength; ++i) out += kAlphabet[pick(generator)];
  return out;
}

}  // namespace

std::string MakeUniqueBeside(const std::string& target, std::string_view suffix,
                             const std::function<bool(const std::string& candidate)>& make) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // Keep room for ".<random><suffix>", cutting at a UTF-8 character boundary.
  const size_t room = kMaxNameBytes - 1 - kRandomLength - suffix.size();
  if (name.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = folder + name + "." + RandomPart() + std::string(suffix);
    if (make(candidate)) return candidate;
    if (errno != EEXIST) return {};
  }
  return {};
}

TempFile::~TempFile() { Remove(); }

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), error_(std::move(other.error_)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
    error_ = std::move(other.error_);
  }
  return *this;
}

bool TempFile::Create(const std::u16string& target) {
  if (!Remove()) return false;
  const std::string native = WideToUtf8(target);
  if (native.empty() || native.back() == '/') {
    error_ = "no file name in " + native;
    return false;
  }
  struct stat old {};
  const bool hasOld = ::stat(native.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  int fd = -1;
  const std::string made = MakeUniqueBeside(native, ".tmp", [&](const std::string& candidate) {
    fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0;
  });
  if (made.empty()) {
    error_ = "cannot create a temporary file beside " + native + ": " + std::strerror(errno);
    return false;
  }
  path_ = Utf8ToWide(made);
  if (hasOld) {
    // Ownership is best effort (only a privileged process may give a file
    // away); the permission bits must match, or replacing the file would
    // change who may read it.
    [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      const std::string reason = "cannot set the permissions of " + made + ": " + std::strerror(errno);
      ::close(fd);
      Remove();
      error_ = reason;
      return false;
    }
  }
  ::close(fd);
  error_.clear();
  return true;
}

bool TempFile::Remove() {
  if (path_.empty()) return true;
  const std::string native = WideToUtf8(path_);
  if (::unlink(native.c_str()) != 0 && errno != ENOENT) {
    error_ = "cannot remove " + native + ": " + std::strerror(errno);
    return false;
  }
  path_.clear();
  return true;
}
