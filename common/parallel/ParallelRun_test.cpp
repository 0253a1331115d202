#include "common/parallel/ParallelRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Loops run from several threads at once share the workers: every index of
// every loop runs exactly once, and each call returns only after its last
// index has run.
TEST(ParallelRun, EveryIndexOnceWhileLoopsShareTheWorkers) {
  constexpr size_t kCallers = 6, kRounds = 50, kCount = 37;
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (size_t c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (size_t round = 0; round < kRounds; ++round) {
        std::vector<std::atomic<int>> runs(kCount);
        const size_t count = (c + round) % kCount + 1;
        ParallelRun(count, static_cast<unsigned>(c % 5), [&](size_t i) { runs[i].fetch_add(1); });
        for (size_t i = 0; i < kCount; ++i) {
          if (runs[i].load() != (i < count ? 1 : 0)) wrong.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
