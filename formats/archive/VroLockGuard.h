#pragma once

#include <chrono>

#include "formats/archive/Vro.h"

// Holds an archive's lock for the rest of a scope:
//
//   VroLockGuard guard(vro);
//   if (!guard) return false;  // busy for longer than the wait
//
// The wait is Vro::Lock's (kVroLockWait unless given). The guard releases the
// lock on the thread that took it, when it goes out of scope; the archive
// must outlive the guard.
class VroLockGuard {
 public:
  explicit VroLockGuard(Vro& vro, std::chrono::milliseconds wait = kVroLockWait)
      : vro_(vro.Lock(wait) ? &vro : nullptr) {}
  ~VroLockGuard() {
    if (vro_) vro_->Unlock();
  }
  VroLockGuard(const VroLockGuard&) = delete;
  VroLockGuard& operator=(const VroLockGuard&) = delete;

  // Whether the lock was taken.
  explicit operator bool() const { return vro_ != nullptr; }

 private:
  Vro* vro_;
};
