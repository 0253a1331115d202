#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/system/UniqueFd.h"

// A lock with a name, shared by every process of this user: the program's
// named mutexes ("Movra_Mutex_Zan_Carvester", "Movra_Mutex_Launcher", ...).
//
// It is an exclusive flock on the file <runtime folder>/<name>.lock
// (RuntimeFolder.h). The lock is held while the object holds it and is
// released by Release, by the destructor, and by the system when the process
// ends in any way, a crash included. Its descriptor is close-on-exec, so a
// started child never inherits it.
//
// Like a named mutex that already exists, a name held elsewhere is reported
// as busy; that includes another NamedLock of the same process. Testing
// whether a name is held means taking it and releasing it, so a second
// process taking it in that instant sees it busy.
//
// The lock files stay in the runtime folder (removing them could let two
// processes lock two different files of the same name).
class NamedLock {
 public:
  enum class Result { kAcquired, kBusy, kFailed };

  NamedLock() = default;
  NamedLock(NamedLock&&) = default;
  NamedLock& operator=(NamedLock&&) = default;

  // Takes the lock without waiting. kBusy: someone else holds it. kFailed:
  // the runtime folder or the lock file is unusable, the name is empty, or
  // its file name (FileName) is longer than 255 bytes; LastError() tells
  // why. A lock already held by
  // this object is released first.
  Result TryAcquire(std::u16string_view name);
  // TryAcquire, tried again every 10 ms while the lock is busy, until the
  // timeout has passed (then kBusy).
  Result Acquire(std::u16string_view name, std::chrono::milliseconds timeout);
  // Takes over the lock of this name that the program which started this
  // one handed on (SpawnProcess with Descriptor() as its passedFd): true
  // when descriptor kPassedFd is that lock's file and holds the lock (or
  // gets it without waiting). The descriptor is then this object's, and
  // close-on-exec again. False leaves kPassedFd alone: it may be anything a
  // starter gave.
  bool TakeHandedOn(std::u16string_view name);
  // The descriptor that holds the lock, -1 while none is held. A child
  // started with it keeps the lock after this object has let it go, until
  // the child ends or releases it: the lock passes from one process to the
  // next without a moment in which another can take it.
  int Descriptor() const { return fd_.Get(); }
  bool IsHeld() const { return static_cast<bool>(fd_); }
  void Release() { fd_.Reset(); }
  const std::string& LastError() const { return error_; }

  // The lock file's name for a lock name: letters, digits, '_', '-' and '.'
  // stay, every other byte of its UTF-8 form becomes %XX; ".lock" follows.
  static std::string FileName(std::u16string_view name);

 private:
  // The lock file's path; empty with error_ set when the name or the
  // runtime folder is unusable.
  std::string LockPath(std::u16string_view name);

  UniqueFd fd_;
  std::string error_;
};
