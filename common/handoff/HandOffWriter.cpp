/*
 * Leaves data for one start of the reader and waits for the reader's answer. HandOffObjects makes
 * a FIFO as the event and a file holding a length word and the data. HandOffAndWait then runs the
 * starter and, once it succeeds, polls the FIFO for one byte until a deadline. The event is made
 * and its reading end opened before the file, so a reader that opens it without blocking already
 * finds a reader there. The objects' destructor removes only the names it made itself, and it runs
 * on every return.
 */
#include "common/handoff/HandOffWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/handoff/HandOffNames.h"
#include "common/system/UniqueFd.h"
#include "common/text/Utf.h"

namespace {

// Loops because write may take fewer bytes than asked and may be interrupted. It fails on any
// other error or on a write of zero bytes.
bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// The objects of one hand-off, removed with the object.
class HandOffObjects {
 public:
  // The FIFO is closed before the names go. A name is recorded only after this object created it,
  // so a name refused with EEXIST, which belongs to another hand-off, is left in place.
  ~HandOffObjects() {
    event_.Reset();
    for (const std::string* path : {&madeEvent_, &madeFile_})
      if (!path->empty()) ::unlink(path->c_str());
  }

  bool Create(std::u16string_view id, std::span<const uint8_t> data) {
    HandOffPaths paths;
    // On failure GetHandOffPaths leaves errno, which becomes the error; the tests expect EINVAL
    // for an id such as "3/../x".
    if (!GetHandOffPaths(id, HandOffFolderUse::kCreate, paths, reason_)) return Fail(errno, reason_);
    // Keeps data.size() plus the 4-byte length word within 32 bits, so sizes up to 4294967291 pass
    // and the cast in CreateFile cannot truncate.
    if (data.size() > UINT32_MAX - 4) return Fail(EFBIG, "the data is too large to hand over");
    // Short-circuits, so the file is not made when the event fails; the destructor then removes
    // the event.
    return CreateEvent(paths.event) && CreateFile(paths.file, data);
  }

  // Waits until the reader writes its byte, or closes the FIFO without one,
  // or the time runs out. True only for the byte.
  bool WaitForReader(std::chrono::milliseconds wait) {
    // The deadline is fixed once, so retries after EINTR or EAGAIN do not stretch the total wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      // Rounds up, so 0.4 ms left becomes a 1 ms poll instead of ending the wait early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{event_.Get(), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      // 0 is the timeout; a negative value is a poll error other than EINTR.
      if (ready <= 0) return false;
      uint8_t byte = 0;
      // A read of 0 bytes means the writer closed the FIFO without a byte, so the result is false.
      const ssize_t n = ::read(event_.Get(), &byte, 1);
      // EAGAIN: poll reported readiness but no byte is there, so it polls again with the time that
      // is left.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return n == 1;
    }
  }

  int Error() const { return error_; }
  const std::string& Reason() const { return reason_; }

 private:
  bool Fail(int error, std::string reason) {
    error_ = error;
    reason_ = std::move(reason);
    return false;
  }
  // Takes errno before the message is built, so strerror and the string operations cannot change
  // the error that is reported.
  bool FailErrno(const std::string& what) {
    const int error = errno;
    return Fail(error, what + ": " + std::strerror(error));
  }

  // The FIFO, whose reading end we hold from the start: a writer opening it
  // without blocking finds us there, and its byte waits in the pipe.
  bool CreateEvent(const std::string& path) {
    // mkfifo fails with EEXIST on a name that exists, and madeEvent_ is not set, so that name is
    // never unlinked.
    if (::mkfifo(path.c_str(), 0600) != 0) return FailErrno("cannot create " + path);
    madeEvent_ = path;
    // mkfifo's mode is reduced by the umask, so the mode is set again explicitly.
    if (::chmod(path.c_str(), 0600) != 0) return FailErrno("cannot make " + path + " private");
    // O_NONBLOCK keeps the open from waiting for a writer. O_NOFOLLOW refuses a symbolic link put
    // in place of the FIFO.
    event_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!event_) return FailErrno("cannot open " + path);
    return true;
  }

  bool CreateFile(const std::string& path, std::span<const uint8_t> data) {
    // O_EXCL refuses an existing name with EEXIST; fchmod below sets 0600 whatever the umask
    // removed.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return FailErrno("cannot create " + path);
    madeFile_ = path;
    const uint32_t n = static_cast<uint32_t>(data.size());
    // Little-endian: n = 8 gives 08 00 00 00, and n = 0x01020304 gives 04 03 02 01.
    const uint8_t count[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 24)};
    if (::fchmod(fd.Get(), 0600) != 0 || !WriteAll(fd.Get(), count, sizeof count) ||
        !WriteAll(fd.Get(), data.data(), data.size()))
      return FailErrno("cannot write " + path);
    // Checks close because a write error may only show there. Release keeps UniqueFd from closing
    // the descriptor a second time.
    if (::close(fd.Release()) != 0) return FailErrno("cannot write " + path);
    return true;
  }

  std::string madeFile_;
  std::string madeEvent_;
  UniqueFd event_;
  int error_ = 0;
  std::string reason_;
};

}  // namespace

// outcome starts as kCreateFailed, so the early return below carries that status. The starter
// writes its errno and reason straight into outcome.
HandOffOutcome HandOffAndWait(std::u16string_view id, std::span<const uint8_t> data, const HandOffStarter& start,
                              std::chrono::milliseconds wait) {
  HandOffOutcome outcome;
  HandOffObjects objects;
  if (!objects.Create(id, data)) {
    outcome.error = objects.Error();
    outcome.reason = objects.Reason();
    return outcome;
  }
  // The starter runs only after both objects exist and are private.
  if (!start(id, outcome.error, outcome.reason)) {
    outcome.status = HandOffOutcome::Status::kStartFailed;
    return outcome;
  }
  // objects is destroyed after this value is built, so the names are removed after the wait has
  // ended.
  outcome.status = objects.WaitForReader(wait) ? HandOffOutcome::Status::kTaken : HandOffOutcome::Status::kNotTaken;
  return outcome;
}
