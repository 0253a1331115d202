/*
 * Receives the launcher's hand-off. ReceiveHandOff decides from the pin text whether an event is
 * involved, gets and vets the paths, opens the event FIFO's writing end, reads the length-prefixed
 * file into the receipt, then sets the event with one byte. Every failure goes through Fail, which
 * records a status, an errno-style code and a reason, and drops any data already read.
 */
#include "common/handoff/HandOffReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/handoff/HandOffNames.h"
#include "common/pin/PinPack.h"
#include "common/system/UniqueFd.h"
#include "common/text/NumberText.h"

namespace {

using Status = HandOffReceipt::Status;

HandOffReceipt& Fail(HandOffReceipt& receipt, Status status, int error, std::string reason) {
  receipt.status = status;
  receipt.error = error;
  receipt.reason = std::move(reason);
  // A failed receipt never carries partial data.
  receipt.data.clear();
  return receipt;
}

HandOffReceipt& FailErrno(HandOffReceipt& receipt, Status status, const std::string& what) {
  // errno is taken before the message is built, since string work could change it.
  const int error = errno;
  return Fail(receipt, status, error, what + ": " + std::strerror(error));
}

bool ReadExactly(int fd, uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::read(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    // End of file before count bytes; EIO gives the caller an errno to report.
    if (n == 0) errno = EIO;  // the file shrank under us
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// The launcher's event: the FIFO whose reading end it holds while it waits.
// Opening the writing end without blocking fails (ENXIO) when nobody holds
// the reading end, which is the event no longer being there.
UniqueFd OpenEvent(const std::string& path, std::string& why) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    why = "cannot open the event " + path + ": " + std::strerror(errno);
    return fd;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::geteuid()) {
    why = path + " is not a FIFO of ours";
    fd.Reset();
    // Set after Reset, so closing the descriptor cannot overwrite the code the caller reads.
    errno = EACCES;
  }
  return fd;
}

void ReadFile(const std::string& path, HandOffReceipt& receipt) {
  // O_NONBLOCK: a FIFO planted under the file's name must not block the open.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  // O_NOFOLLOW fails with ELOOP on a symbolic link, which is reported as a refusal rather than a
  // missing file.
  if (!fd && errno == ELOOP) {
    Fail(receipt, Status::kRefused, EACCES, path + " is a symbolic link");
    return;
  }
  if (!fd) {
    FailErrno(receipt, Status::kNoFile, "cannot open " + path);
    return;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    FailErrno(receipt, Status::kReadFailed, "cannot examine " + path);
    return;
  }
  // A FIFO or other non-regular object is refused, as is one owned by someone else or one with any
  // group or other permission.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    Fail(receipt, Status::kRefused, EACCES, path + " is not a private file of ours");
    return;
  }
  uint8_t word[4];
  if (st.st_size < 4) {
    Fail(receipt, Status::kBadLength, 0, path + " is shorter than its length word");
    return;
  }
  if (!ReadExactly(fd.Get(), word, sizeof word)) {
    FailErrno(receipt, Status::kReadFailed, "cannot read " + path);
    return;
  }
  // The word is little-endian: bytes 05 00 00 00 give 5. The top byte is widened first because
  // uint8_t promotes to int, and a shift into bit 31 would not fit in an int.
  const uint32_t n = word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
  // Both bounds apply: a 10-byte file allows at most 6 data bytes, and no count beyond the
  // container limit is allocated. st_size is at least 4 here, so the subtraction cannot go
  // negative.
  if (n > st.st_size - 4 || n > PinPack::kMaxContainerSize) {
    Fail(receipt, Status::kBadLength, 0,
         path + " claims " + std::to_string(n) + " bytes but holds " + std::to_string(st.st_size - 4));
    return;
  }
  receipt.data.resize(n);
  if (!ReadExactly(fd.Get(), receipt.data.data(), n)) {
    FailErrno(receipt, Status::kReadFailed, "cannot read " + path);
    return;
  }
  receipt.status = Status::kReceived;
}

}  // namespace

HandOffReceipt ReceiveHandOff(std::u16string_view pinText) {
  HandOffReceipt receipt;
  // A pin text that reads as a non-zero number names a hand-off with an event; anything else means
  // the fixed hand-off, which has none.
  receipt.withEvent = WStringToUInt(pinText) != 0;
  const std::u16string_view id = receipt.withEvent ? pinText : kFixedHandOffId;
  HandOffPaths paths;
  std::string why;
  if (!GetHandOffPaths(id, HandOffFolderUse::kExisting, paths, why))
    return Fail(receipt, errno == EINVAL ? Status::kNoEvent : Status::kRefused, errno, why);
  UniqueFd event;
  if (receipt.withEvent) {
    // The event is opened before the file is read, so when the launcher no longer waits, nothing
    // is read.
    event = OpenEvent(paths.event, why);
    if (!event) return Fail(receipt, Status::kNoEvent, errno, why);
  }
  ReadFile(paths.file, receipt);
  // The byte is written even when reading the file failed, so a waiting launcher is released
  // either way; eventSet records whether the write went through.
  if (event) {
    const uint8_t set = 1;
    receipt.eventSet = ::write(event.Get(), &set, 1) == 1;
  }
  return receipt;
}
