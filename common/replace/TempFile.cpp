/*
 * Creates hidden, randomly named temporary files beside a target and holds them for writing. Each
 * file is created exclusively and carries an in-use mark (StrayFiles.h), so that cleanups do not
 * take it for a dead replacement's leftover. TempFile owns one such file. Create makes it with the
 * owner's write bit and the caller writes it through Path. ApplyTargetMode then gives it the
 * target's bits, and Keep is called once it has been renamed into place; without Keep, destruction
 * or reassignment unlinks it.
 */
#include "common/replace/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "common/reason/CommonReasons.h"
#include "common/replace/StrayFiles.h"
#include "common/system/DescriptorPath.h"
#include "common/system/FileIdentity.h"
#include "common/system/NativePath.h"
#include "common/text/Utf.h"

namespace {

// Limits only retries caused by name collisions (EEXIST); any other failure ends the loop at once.
constexpr int kAttempts = 100;

std::string RandomPart() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // The highest index is sizeof - 2 = 35, so the string's terminating NUL is never picked: each
  // character is one of the 36 letters and digits that IsRandomPart accepts.
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
  std::string out;
  for (size_t i = 0; i < kRandomNameLength; ++i) out += kAlphabet[pick(generator)];
  return out;
}

}  // namespace

// For target "dir/a.bin" and suffix ".tmp", a candidate looks like "dir/.a.bin.k3j9x0aa.tmp"; make
// must set errno whenever it fails.
std::string MakeUniqueBeside(const std::string& target, std::string_view suffix,
                             const std::function<bool(const std::string& candidate)>& make) {
  std::string folder;
  const std::string name = NameBeside(target, suffix, folder);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string candidate = folder + name + "." + RandomPart() + std::string(suffix);
    if (make(candidate)) return candidate;
    if (errno != EEXIST) return {};
  }
  // After 100 collisions errno still holds EEXIST from the last attempt.
  return {};
}

std::string CreateMarkedBeside(int folder, const std::string& target, int flags, mode_t mode, UniqueFd& file,
                               UniqueFd* mark, std::string* tried) {
  // Cleared first, so on failure both descriptors are empty.
  file.Reset();
  if (mark) mark->Reset();
  return MakeUniqueBeside(target, ".tmp", [&](const std::string& candidate) {
    if (tried) *tried = candidate;
    file = UniqueFd(::openat(folder, candidate.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!file) return false;
    // Without a separate mark descriptor, the mark goes on file itself.
    int marked = file.Get();
    if (mark) {
      // Opened through the descriptor, not by name: this very file.
      *mark = UniqueFd(::open(NativePath(DescriptorPath(file.Get())).c_str(), O_RDONLY | O_CLOEXEC));
      marked = mark->Get();
    }
    // A replacement that finds the file before it carries its mark takes it
    // for a dead one's and may remove it: then another name is tried. (Where
    // the file system has no such locks the file goes unmarked.)
    if (marked >= 0) MarkInUse(marked);
    // If a cleanup removed the new file before its mark was set, the entry at candidate is gone or
    // is another file; the EEXIST then makes MakeUniqueBeside try a new name.
    const std::optional<FileIdentity> made = IdentityOfOpenFile(file.Get());
    if (made && made == IdentityOfEntryAt(folder, candidate)) return true;
    file.Reset();
    if (mark) mark->Reset();
    errno = EEXIST;
    return false;
  });
}

TempFile::~TempFile() { Remove(); }

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      fd_(std::move(other.fd_)),
      targetMode_(other.targetMode_),
      error_(std::move(other.error_)) {}

// Drops the file this object holds before taking over the other's, so that file is not leaked.
TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
    fd_ = std::move(other.fd_);
    targetMode_ = other.targetMode_;
    error_ = std::move(other.error_);
  }
  return *this;
}

bool TempFile::Create(const std::u16string& target) {
  attempted_.clear();
  if (!Remove()) return false;
  const std::string native = WideToUtf8(target);
  // An empty path or one ending in '/' names no file to place a temporary file beside.
  if (native.empty() || native.back() == '/') {
    error_ = Reason(reasons::kFileNoNameIn, native);
    return false;
  }
  struct stat old {};
  // stat follows links, so a linked target lends the mode of the file it points to; anything but a
  // regular file counts as no target.
  const bool hasOld = ::stat(native.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  targetMode_ = hasOld ? static_cast<int>(ReplacementMode(old.st_mode)) : -1;
  std::string tried;
  const std::string made = CreateMarkedBeside(native, 0666, fd_, &tried);
  if (made.empty()) {
    error_ = Reason(reasons::kTempCannotCreate, native, Errno{errno});
    attempted_ = Utf8ToWide(tried);
    return false;
  }
  path_ = attempted_ = Utf8ToWide(made);
  if (hasOld) {
    // Ownership is best effort (only a privileged process may give a file
    // away). The target's own bits come with ApplyTargetMode: one without
    // the owner's write bit would refuse the writer now.
    [[maybe_unused]] const int ignored = ::fchown(fd_.Get(), old.st_uid, old.st_gid);
    // For a 0444 target, the temporary file gets 0444 | 0400 | 0200 = 0644 while it is being
    // written.
    if (::fchmod(fd_.Get(), static_cast<mode_t>(targetMode_) | S_IRUSR | S_IWUSR) != 0) {
      // The reason is saved first because Remove may overwrite error_.
      const std::string reason = Reason(reasons::kTempCannotSetMode, made, Errno{errno});
      Remove();
      error_ = reason;
      return false;
    }
  }
  error_.clear();
  return true;
}

bool TempFile::ApplyTargetMode() {
  if (targetMode_ < 0 || !fd_) return true;
  if (::fchmod(fd_.Get(), static_cast<mode_t>(targetMode_)) == 0) return true;
  error_ = Reason(reasons::kTempCannotSetMode, path_, Errno{errno});
  return false;
}

// With path_ empty the destructor unlinks nothing; closing fd_ drops the mark.
void TempFile::Keep() {
  path_.clear();
  fd_.Reset();
}

bool TempFile::Remove() {
  if (path_.empty()) return true;
  const std::string native = WideToUtf8(path_);
  // A file that is already gone counts as removed.
  if (::unlink(native.c_str()) != 0 && errno != ENOENT) {
    error_ = Reason(reasons::kFileCannotRemove, native, Errno{errno});
    return false;
  }
  path_.clear();
  fd_.Reset();
  return true;
}
