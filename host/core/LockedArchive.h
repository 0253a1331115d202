#pragma once

#include <cstdint>
#include <memory>

#include "formats/archive/Vro.h"

// An archive of the registry together with its lock, held by the calling
// thread, as VroLockGuard holds it, but movable and keeping the archive alive. Empty when the lookup failed: then the caller holds neither the
// archive nor its lock. The lock is let go when the object is released or
// destroyed; the archive itself lives on as long as anybody holds a
// reference to it.
//
// Not thread-safe, and it must be released on the thread that obtained it
// (the archive's lock belongs to that thread). Lock order: it is obtained
// while the registry lock is held and must be released after the registry
// lock has been left; the render cache's lock may be taken while it is held,
// never the other way round.
class LockedArchive {
 public:
  LockedArchive() = default;
  // Takes over an archive whose lock the calling thread has just obtained.
  LockedArchive(std::shared_ptr<Vro> archive, uint64_t serial) : archive_(std::move(archive)), serial_(serial) {}
  ~LockedArchive() { Release(); }
  LockedArchive(LockedArchive&& other) noexcept
      : archive_(std::move(other.archive_)), serial_(other.serial_) {}
  LockedArchive& operator=(LockedArchive&& other) noexcept {
    if (this != &other) {
      Release();
      archive_ = std::move(other.archive_);
      serial_ = other.serial_;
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
    archive_->Unlock();
    archive_.reset();
  }

 private:
  std::shared_ptr<Vro> archive_;
  uint64_t serial_ = 0;
};
