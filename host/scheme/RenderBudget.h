#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>

// The memory that the pictures of the "client" scheme may take at once, in
// bytes: renders under way (with all they hold on the way) and encoded
// pictures still in memory (in the render cache, or being served). A render
// takes its share before it starts and hands back what it no longer needs;
// an encoded picture keeps its share for as long as it lives. So, whatever
// an archive's frames declare, the scheme's pictures never hold more than
// the budget.
//
// Thread-safe. Waiting takers are served in the order they came, so a large
// render is not starved by a stream of small ones.
class RenderBudget {
 public:
  static constexpr uint64_t kDefaultBytes = uint64_t{512} << 20;

  // Drops one picture that holds a share (the least recently used of the
  // render cache); false when there is nothing left to drop. Called without
  // the budget's lock held.
  using Reclaim = std::function<bool()>;

  // Bytes taken from a budget, handed back when it goes. Move-only.
  class Share {
   public:
    Share() = default;
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share() { Keep(0); }

    uint64_t bytes() const { return bytes_; }
    explicit operator bool() const { return budget_ != nullptr; }
    // Hands back what passes bytes (nothing when it holds less).
    void Keep(uint64_t bytes);

   private:
    friend class RenderBudget;
    Share(RenderBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}

    RenderBudget* budget_ = nullptr;
    uint64_t bytes_ = 0;
  };

  explicit RenderBudget(uint64_t capacity = kDefaultBytes, Reclaim reclaim = {});
  RenderBudget(const RenderBudget&) = delete;
  RenderBudget& operator=(const RenderBudget&) = delete;

  // Takes bytes of the budget: at once when they are free and nobody waits
  // before; otherwise, while the taker is first in line, reclaim drops
  // pictures to make room (looking again every few milliseconds, as
  // droppable pictures appear without any share coming back) and the taker
  // waits up to `wait` for shares to come back. An empty share when bytes
  // exceed the whole budget (at once) or do not come free in time.
  Share Take(uint64_t bytes, std::chrono::milliseconds wait);

  uint64_t Capacity() const { return capacity_; }
  // The bytes held by shares now.
  uint64_t Used() const;
  // Why a taker of bytes got no share, for the user: more than the whole
  // budget, or not free in time.
  std::string Refusal(uint64_t bytes) const;

 private:
  // Whether the taker may take bytes now; the lock is held.
  bool Fits(uint64_t bytes) const { return used_ + bytes <= capacity_; }
  void GiveBack(uint64_t bytes);

  const uint64_t capacity_;
  const Reclaim reclaim_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  uint64_t used_ = 0;
  // Takers waiting, first come first; each by a number of its own.
  std::list<uint64_t> waiting_;
  uint64_t nextTaker_ = 0;
};
