#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "formats/archive/Vro.h"

// An archive of the registry together with its lock, held by the calling
// thread, as VroLockGuard holds it, but movable and keeping the archive
// alive. Empty when the lookup failed: then the caller holds neither the
// archive nor its lock. The lock is let go when the object is released or
// destroyed; the archive itself lives on as long as anybody holds a
// reference to it.
//
// A worker's hold is counted in the registration's count of long holds
// (ArchiveHolder.h) for as long as it lasts, so that the page never waits
// for it.
//
// Not thread-safe, and it must be released on the thread that obtained it
// (the archive's lock belongs to that thread). Lock order: the registry's
// lock is never held while waiting for it; the render cache's lock may be
// taken while it is held, never the other way round.
class LockedArchive {
 public:
  using HoldCount = std::atomic<int>;

  LockedArchive() = default;
  // Takes over an archive whose lock the calling thread has just obtained;
  // longHolds, when given, counts this hold until it ends.
  LockedArchive(std::shared_ptr<Vro> archive, uint64_t serial, std::shared_ptr<HoldCount> longHolds = nullptr)
      : archive_(std::move(archive)), serial_(serial), longHolds_(std::move(longHolds)) {
    if (longHolds_) longHolds_->fetch_add(1, std::memory_order_acq_rel);
  }
  ~LockedArchive() { Release(); }
  LockedArchive(LockedArchive&& other) noexcept
      : archive_(std::move(other.archive_)), serial_(other.serial_), longHolds_(std::move(other.longHolds_)) {}
  LockedArchive& operator=(LockedArchive&& other) noexcept {
    if (this != &other) {
      Release();
      archive_ = std::move(other.archive_);
      serial_ = other.serial_;
      longHolds_ = std::move(other.longHolds_);
    }
    return *this;
  }
  LockedArchive(const LockedArchive&) = delete;
  LockedArchive& operator=(const LockedArchive&) = delete;

  explicit operator bool() const { return archive_ != nullptr; }
  Vro* operator->() const { return archive_.get(); }
  Vro& operator*() const { return *archive_; }
  const std::shared_ptr<Vro>& shared() const { return archive_; }
  // Tells apart the registrations of the archives: a path that is closed
  // and opened again gets a new number. 0 when empty.
  uint64_t serial() const { return archive_ ? serial_ : 0; }

  // Lets go of the lock and of this reference; the object is empty after.
  void Release() {
    if (!archive_) return;
    // Uncounted before the lock goes, so that whoever gets the lock next
    // never sees this hold as still there.
    if (longHolds_) longHolds_->fetch_sub(1, std::memory_order_acq_rel);
    longHolds_.reset();
    archive_->Unlock();
    archive_.reset();
  }

 private:
  std::shared_ptr<Vro> archive_;
  uint64_t serial_ = 0;
  std::shared_ptr<HoldCount> longHolds_;
};
