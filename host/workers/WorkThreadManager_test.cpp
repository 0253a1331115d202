#include "host/workers/WorkThreadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>

#include "common/debug/DebugOutput.h"
#include "common/text/Utf.h"

namespace {

using namespace std::chrono_literals;

// Shutdown with many workers: all of them are waited for (no limit on their
// number), also one that a worker starts while the wait runs; the stopping
// flag is set for exactly that time.
TEST(WorkThreadManagerTest, WaitAllWaitsForEveryWorker) {
  constexpr int kWorkers = 300;
  WorkThreadManager manager;
  ASSERT_TRUE(manager.StartCleanup());
  std::atomic<bool> go{false};
  std::atomic<int> finished{0};
  std::atomic<bool> sawStopping{true};
  for (int i = 0; i < kWorkers; ++i) {
    ASSERT_TRUE(manager.Start([&, i] {
      while (!go) std::this_thread::sleep_for(1ms);
      if (!manager.IsStopping()) sawStopping = false;
      if (i == 0) {
        // Started during the wait: the wait covers it too.
        manager.Start([&] {
          std::this_thread::sleep_for(50ms);
          ++finished;
          return 0;
        });
      }
      ++finished;
      return i;
    }));
  }
  EXPECT_FALSE(manager.IsStopping());
  std::future<bool> wait = std::async(std::launch::async, [&] { return manager.WaitAll(); });
  while (!manager.IsStopping()) std::this_thread::sleep_for(1ms);
  go = true;
  EXPECT_TRUE(wait.get());
  EXPECT_EQ(finished, kWorkers + 1);
  EXPECT_TRUE(sawStopping);
  EXPECT_FALSE(manager.IsStopping());
  EXPECT_EQ(manager.Count(), 0u);
}

TEST(WorkThreadManagerTest, NothingToWaitForLeavesTheFlagAlone) {
  WorkThreadManager manager;
  std::atomic<bool> flagSeen{false};
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) flagSeen = flagSeen || manager.IsStopping();
  });
  EXPECT_TRUE(manager.WaitAll());
  done = true;
  watcher.join();
  EXPECT_FALSE(flagSeen);
}

// The cleanup thread forgets an ended worker within about a second, with its
// debug line.
TEST(WorkThreadManagerTest, CleanupPassLogsEndedWorkers) {
  std::mutex lock;
  std::vector<std::string> lines;
  const DebugSink previous = SetDebugSink([&](std::u16string_view text) {
    std::lock_guard guard(lock);
    lines.push_back(WideToUtf8(text));
  });
  {
    WorkThreadManager manager;
    ASSERT_TRUE(manager.StartCleanup());
    const std::shared_ptr<ScriptWorker> worker = manager.Start([] { return 5; });
    ASSERT_TRUE(worker);
    const auto deadline = std::chrono::steady_clock::now() + 3 * WorkThreadManager::kCleanupInterval;
    // The pass takes the worker off the list before it joins and logs it.
    const auto logged = [&] {
      std::lock_guard guard(lock);
      return !lines.empty();
    };
    while (!logged() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_EQ(worker->ExitCode(), 5);  // still readable by whoever holds it
    std::lock_guard guard(lock);
    EXPECT_EQ(lines, std::vector<std::string>{"WROKTHREAD " + std::to_string(worker->id()) +
                                              " exit(5), cleaned by WorkThreadManager"});
  }
  SetDebugSink(previous);
}

TEST(WorkThreadManagerTest, StopRunsOnce) {
  WorkThreadManager manager;
  EXPECT_FALSE(manager.Stop());  // no cleanup thread yet
  ASSERT_TRUE(manager.StartCleanup());
  EXPECT_TRUE(manager.Stop());
  EXPECT_FALSE(manager.Stop());
  EXPECT_FALSE(manager.StartCleanup());  // not started again
  EXPECT_EQ(manager.Start([] { return 0; }), nullptr);  // stopping began closing
}

// Once closing has begun no worker starts, whoever asks: the wait for the
// running ones ends even while every worker starts another before it ends.
TEST(WorkThreadManagerTest, NoWorkerStartsOnceClosingHasBegun) {
  WorkThreadManager manager;
  ASSERT_TRUE(manager.StartCleanup());
  std::atomic<int> links{0};
  std::function<int32_t()> link;
  link = [&] {
    std::this_thread::sleep_for(1ms);
    ++links;
    manager.Start(link);
    return 0;
  };
  ASSERT_TRUE(manager.Start(link));
  while (links < 3) std::this_thread::sleep_for(1ms);
  manager.BeginClosing();
  EXPECT_TRUE(manager.WaitAll());
  EXPECT_EQ(manager.Count(), 0u);
  const int chain = links;

  std::atomic<bool> ran{false};
  EXPECT_EQ(manager.Start([&] { return ran = true, 0; }), nullptr);
  EXPECT_FALSE(manager.Register(std::make_shared<ScriptWorker>(9)));
  EXPECT_TRUE(manager.Stop());
  EXPECT_FALSE(ran);
  EXPECT_EQ(links, chain);
}

TEST(WorkThreadManagerTest, RegisteringTwiceIsRefused) {
  WorkThreadManager manager;
  auto worker = std::make_shared<ScriptWorker>(77);
  EXPECT_TRUE(manager.Register(worker));
  EXPECT_FALSE(manager.Register(worker));
  EXPECT_EQ(manager.Count(), 1u);
  worker->Start([] { return 0; });
  manager.WaitAll();
  EXPECT_EQ(manager.Count(), 0u);
}

}  // namespace
