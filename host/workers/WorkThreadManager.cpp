/*
 * Keeps workers in a list under lock_ and runs a cleanup thread, under cleanupLock_, that prunes
 * it. CleanupPass and WaitAll both take workers off the list and call Join, which ScriptWorker
 * runs once per worker, so either of them may reach a given worker first. Both collect workers
 * under lock_ and join them outside it, so a worker body can still call Start or Register while it
 * is being waited for.
 */
#include "host/workers/WorkThreadManager.h"

#include <algorithm>
#include <system_error>

#include "common/debug/DebugOutput.h"

WorkThreadManager::WorkThreadManager() = default;

WorkThreadManager::~WorkThreadManager() {
  Stop();
  // Without a cleanup thread Stop waits for nobody.
  WaitAll();
}

bool WorkThreadManager::StartCleanup() {
  std::lock_guard lock(cleanupLock_);
  // Once Stop has joined the thread it is no longer joinable, so this returns false and nothing
  // restarts. A failed creation leaves cleanupStarted_ unset, so a later call can retry.
  if (cleanupStarted_) return cleanup_.joinable();
  try {
    cleanup_ = std::thread([this] { CleanupLoop(); });
  } catch (const std::system_error&) {
    return false;
  }
  cleanupStarted_ = true;
  return true;
}

std::shared_ptr<ScriptWorker> WorkThreadManager::Start(ScriptWorker::Body body) {
  auto worker = std::make_shared<ScriptWorker>(nextId_.fetch_add(1));
  if (!Register(worker)) return nullptr;
  if (worker->Start(std::move(body))) return worker;
  // Done with -1 and joinable by nobody: the next pass forgets it.
  std::lock_guard lock(lock_);
  // Removed here so that a null return leaves nothing registered.
  workers_.erase(std::remove(workers_.begin(), workers_.end(), worker), workers_.end());
  return nullptr;
}

bool WorkThreadManager::Register(std::shared_ptr<ScriptWorker> worker) {
  std::lock_guard lock(lock_);
  if (closing_ || std::find(workers_.begin(), workers_.end(), worker) != workers_.end()) return false;
  workers_.push_back(std::move(worker));
  return true;
}

void WorkThreadManager::BeginClosing() {
  std::lock_guard lock(lock_);
  closing_ = true;
}

bool WorkThreadManager::WaitAll() {
  bool waiting = false;
  for (;;) {
    std::vector<std::shared_ptr<ScriptWorker>> workers;
    {
      std::lock_guard lock(lock_);
      workers = workers_;
    }
    if (workers.empty()) break;
    if (!waiting) {
      waiting = true;
      // Counted only once a non-empty snapshot is seen, so a wait with nothing to wait for never
      // sets the stopping flag.
      waiting_.fetch_add(1, std::memory_order_acq_rel);
    }
    for (const auto& worker : workers) worker->Join();
    std::lock_guard lock(lock_);
    // Only the joined snapshot is erased; workers registered meanwhile stay in the list and are
    // caught by the next round.
    std::erase_if(workers_, [&](const auto& worker) {
      return std::find(workers.begin(), workers.end(), worker) != workers.end();
    });
  }
  if (waiting) waiting_.fetch_sub(1, std::memory_order_acq_rel);
  return true;
}

bool WorkThreadManager::Stop() {
  BeginClosing();
  std::lock_guard stopping(stopLock_);
  {
    std::lock_guard lock(cleanupLock_);
    if (!cleanup_.joinable() || cleanupStop_) return false;
  }
  WaitAll();
  {
    std::lock_guard lock(cleanupLock_);
    cleanupStop_ = true;
  }
  cleanupWake_.notify_all();
  cleanup_.join();
  return true;
}

size_t WorkThreadManager::Count() const {
  std::lock_guard lock(lock_);
  return workers_.size();
}

void WorkThreadManager::CleanupLoop() {
  std::unique_lock lock(cleanupLock_);
  while (!cleanupStop_) {
    lock.unlock();
    CleanupPass();
    lock.lock();
    // The predicate lets Stop cut the pause short, and the first pass runs as soon as the thread
    // starts.
    cleanupWake_.wait_for(lock, kCleanupInterval, [this] { return cleanupStop_; });
  }
}

void WorkThreadManager::CleanupPass() {
  std::vector<std::shared_ptr<ScriptWorker>> ended;
  {
    std::lock_guard lock(lock_);
    std::erase_if(workers_, [&](const auto& worker) {
      if (!worker->IsDone()) return false;
      ended.push_back(worker);
      return true;
    });
  }
  for (const auto& worker : ended) {
    worker->Join();
    DebugPrintW("WROKTHREAD {} exit({}), cleaned by WorkThreadManager", worker->id(), worker->ExitCode());
  }
}
