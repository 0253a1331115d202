#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/workers/ScriptWorker.h"

// Keeps the worker threads of the asynchronous script calls: a cleanup
// thread forgets (and joins) the workers that have ended, once a second, and
// at shutdown WaitAll waits until every registered worker has ended, telling
// the workers through the stopping flag that no page will answer them any
// more. Once closing has begun (BeginClosing) no worker starts any more, so
// a page that keeps starting workers cannot keep the program from closing.
//
// Workers are objects, so there is no limit on their number. Thread-safe.
class WorkThreadManager {
 public:
  // The pause between two cleanup passes.
  static constexpr std::chrono::milliseconds kCleanupInterval{1000};

  WorkThreadManager();
  // Stops (waiting for every worker, also those registered meanwhile), so
  // that no worker thread outlives the manager.
  ~WorkThreadManager();
  WorkThreadManager(const WorkThreadManager&) = delete;
  WorkThreadManager& operator=(const WorkThreadManager&) = delete;

  // Starts the cleanup thread unless it runs or has been stopped. False when
  // it cannot be started.
  bool StartCleanup();

  // Registers a worker and starts its thread with body. Null, with nothing
  // registered and body not run, once closing has begun or when no thread
  // could be created.
  std::shared_ptr<ScriptWorker> Start(ScriptWorker::Body body);
  // Adds a worker; false when it is registered already or closing has begun.
  bool Register(std::shared_ptr<ScriptWorker> worker);

  // From now on no worker is registered or started; there is no way back.
  // Whatever WaitAll waits for after this is all there will be.
  void BeginClosing();

  // Waits until every registered worker has ended, including those that
  // are registered while it waits (none once closing has begun). While there is at least one to wait for,
  // the stopping flag is set; it is cleared when the wait ends (and the last
  // of several concurrent waits has ended), and never touched when there was
  // nothing to wait for. Always true. May be called from any thread, for
  // example from a thread of its own so that the GUI thread keeps running
  // while the workers finish their reports.
  bool WaitAll();
  // Begins closing, waits for all workers (WaitAll), then ends the cleanup
  // thread. False, having only begun closing, when the cleanup thread is not
  // running (never started, or stopped before).
  bool Stop();

  // Set while WaitAll waits for workers: workers then stop waiting for the
  // page.
  bool IsStopping() const { return waiting_.load(std::memory_order_acquire) > 0; }

  // The number of registered workers not yet cleaned up.
  size_t Count() const;

 private:
  void CleanupLoop();
  // Forgets and joins the ended workers, writing their debug line.
  void CleanupPass();

  mutable std::mutex lock_;
  std::vector<std::shared_ptr<ScriptWorker>> workers_;
  bool closing_ = false;  // guarded by lock_
  std::atomic<uint64_t> nextId_{1};
  // The number of WaitAll calls waiting for at least one worker.
  std::atomic<int> waiting_{0};

  std::mutex stopLock_;  // one Stop at a time
  std::mutex cleanupLock_;
  std::condition_variable cleanupWake_;
  bool cleanupStop_ = false;
  bool cleanupStarted_ = false;
  std::thread cleanup_;
};
