#include "host/workers/ScriptWorker.h"

#include <system_error>

ScriptWorker::~ScriptWorker() {
  // The manager joins every worker it started before letting it go; a worker
  // that never reached the manager is joined here (or let go, should its own
  // thread hold the last reference).
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

bool ScriptWorker::Start(Body body) {
  try {
    // The worker counts as done only once thread_ is set (Finish takes the
    // same lock), so whoever joins it after Wait reads a settled thread_.
    std::lock_guard lock(mutex_);
    thread_ = std::thread([this, body = std::move(body)]() mutable {
      int32_t exitCode = body();
      body = nullptr;  // what the body holds goes before the worker counts as done
      Finish(exitCode);
    });
    return true;
  } catch (const std::system_error&) {
    Finish(-1);
    return false;
  }
}

void ScriptWorker::Finish(int32_t exitCode) {
  {
    std::lock_guard lock(mutex_);
    exitCode_ = exitCode;
    done_ = true;
  }
  doneChanged_.notify_all();
}

bool ScriptWorker::IsDone() const {
  std::lock_guard lock(mutex_);
  return done_;
}

int32_t ScriptWorker::ExitCode() const {
  std::lock_guard lock(mutex_);
  return exitCode_;
}

void ScriptWorker::Wait() const {
  std::unique_lock lock(mutex_);
  doneChanged_.wait(lock, [this] { return done_; });
}

bool ScriptWorker::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return doneChanged_.wait_for(lock, timeout, [this] { return done_; });
}

void ScriptWorker::Join() {
  std::call_once(joined_, [this] {
    Wait();
    if (thread_.joinable()) thread_.join();
  });
}
