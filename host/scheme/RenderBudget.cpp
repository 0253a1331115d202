#include "host/scheme/RenderBudget.h"

#include <algorithm>
#include <utility>

#include "formats/render/RenderSize.h"
#include "host/reason/HostReasons.h"

namespace {

// Pictures that reclaim may drop can appear without any share coming back
// (a render puts its picture into the cache), so a waiting taker looks
// again now and then.
constexpr std::chrono::milliseconds kLookAgain(20);

}  // namespace

RenderBudget::Share::Share(Share&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

RenderBudget::Share& RenderBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    Keep(0);
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void RenderBudget::Share::Keep(uint64_t bytes) {
  if (!budget_ || bytes >= bytes_) return;
  budget_->GiveBack(bytes_ - bytes);
  bytes_ = bytes;
}

RenderBudget::RenderBudget(uint64_t capacity, Reclaim reclaim) : capacity_(capacity), reclaim_(std::move(reclaim)) {}

RenderBudget::Share RenderBudget::Take(uint64_t bytes, std::chrono::milliseconds wait) {
  if (bytes > capacity_) return {};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock lock(lock_);
  const uint64_t me = nextTaker_++;
  waiting_.push_back(me);
  const auto leave = [&] {
    waiting_.remove(me);
    changed_.notify_all();  // the next in line may fit now
  };
  for (;;) {
    if (waiting_.front() == me) {
      if (Fits(bytes)) {
        used_ += bytes;
        leave();
        return Share(this, bytes);
      }
      lock.unlock();
      const bool dropped = reclaim_ && reclaim_();
      lock.lock();
      // Shares that came back while the lock was let go woke nobody.
      if (dropped || Fits(bytes)) continue;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      leave();
      return {};
    }
    changed_.wait_until(lock, std::min(deadline, now + kLookAgain));
  }
}

uint64_t RenderBudget::Used() const {
  std::lock_guard lock(lock_);
  return used_;
}

void RenderBudget::GiveBack(uint64_t bytes) {
  std::lock_guard lock(lock_);
  used_ -= bytes;
  changed_.notify_all();
}

std::string RenderBudget::Refusal(uint64_t bytes) const {
  if (bytes <= capacity_) return Reason(reasons::kRenderMemoryInUse);
  if (bytes >= kHugeRenderBytes) return Reason(reasons::kPictureTooLargeToDraw);
  return Reason(reasons::kPictureTakesTooMuch, (bytes + (1 << 20) - 1) >> 20, capacity_ >> 20);
}
