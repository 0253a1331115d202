#include "host/scheme/RenderBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Shares are taken while they fit and come back when they go, in part or
// whole; more than the whole budget is refused at once, however long the
// taker would wait.
TEST(RenderBudgetTest, SharesComeBack) {
  RenderBudget budget(100);
  RenderBudget::Share a = budget.Take(60, 0ms);
  ASSERT_TRUE(a);
  EXPECT_EQ(budget.Used(), 60u);
  EXPECT_FALSE(budget.Take(41, 0ms));
  a.Keep(20);
  EXPECT_EQ(budget.Used(), 20u);
  RenderBudget::Share b = budget.Take(80, 0ms);
  ASSERT_TRUE(b);
  RenderBudget::Share moved = std::move(b);
  EXPECT_EQ(budget.Used(), 100u);
  moved = {};
  a = {};
  EXPECT_EQ(budget.Used(), 0u);
  EXPECT_FALSE(budget.Take(101, std::chrono::hours(1)));
}

// A taker that does not fit waits for shares to come back, up to its wait;
// while it waits, later takers do not pass it, however small.
TEST(RenderBudgetTest, TakersWaitInTurn) {
  RenderBudget budget(100);
  RenderBudget::Share held = budget.Take(90, 0ms);
  std::atomic<bool> bigTaken{false};
  auto big = std::async(std::launch::async, [&] {
    RenderBudget::Share share = budget.Take(50, std::chrono::minutes(1));
    bigTaken = static_cast<bool>(share);
    return share;
  });
  // A small share fits (and goes back at once) until the big taker is in
  // line; from then on it waits behind it.
  while (budget.Take(5, 0ms)) {
  }
  EXPECT_FALSE(budget.Take(5, 20ms));
  EXPECT_FALSE(bigTaken);
  held = {};
  RenderBudget::Share share = big.get();
  EXPECT_TRUE(share);
  EXPECT_EQ(budget.Used(), 50u);
  EXPECT_FALSE(budget.Take(60, 20ms)) << "no share came back in time";
}

// To make room, the first in line has pictures dropped until it fits, also
// pictures that become droppable while it waits (a render that puts its
// picture into the cache gives no share back).
TEST(RenderBudgetTest, ReclaimMakesRoom) {
  std::mutex lock;
  std::vector<RenderBudget::Share> cached;
  RenderBudget budget(100, [&] {
    std::lock_guard guard(lock);
    if (cached.empty()) return false;
    cached.erase(cached.begin());
    return true;
  });
  for (int i = 0; i < 4; ++i) cached.push_back(budget.Take(25, 0ms));
  EXPECT_EQ(budget.Used(), 100u);
  RenderBudget::Share share = budget.Take(40, 0ms);
  EXPECT_TRUE(share);
  EXPECT_EQ(cached.size(), 2u);
  EXPECT_EQ(budget.Used(), 90u);
  cached.clear();
  EXPECT_FALSE(budget.Take(61, 0ms)) << "nothing left to drop";

  auto waiting = std::async(std::launch::async, [&] { return budget.Take(61, std::chrono::minutes(1)); });
  while (budget.Take(1, 0ms)) {
  }
  {
    std::lock_guard guard(lock);
    cached.push_back(std::move(share));
  }
  EXPECT_TRUE(waiting.get());
}

}  // namespace
