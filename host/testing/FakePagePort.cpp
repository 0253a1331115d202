/*
 * A test page port whose own thread answers posted calls in order through a responder the test
 * sets. PostCall records and queues each call, and Run answers them one at a time unless Hold is
 * in effect. The Wait methods block on the same condition variable until their counts are reached.
 */
#include "host/testing/FakePagePort.h"

FakePagePort::FakePagePort() : thread_([this] { Run(); }) {}

FakePagePort::~FakePagePort() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    // Hold is cleared so that calls still queued are answered before Run returns.
    held_ = false;
  }
  changed_.notify_all();
  thread_.join();
}

void FakePagePort::SetResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void FakePagePort::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakePagePort::Release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

void FakePagePort::PostCall(const PageCallTarget& target, std::vector<ScriptValue> args, Answered answered) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back({target, args});
    queue_.push_back({{target, std::move(args)}, std::move(answered)});
  }
  changed_.notify_all();
}

void FakePagePort::ReleaseFunction(uint64_t id) {
  std::lock_guard lock(mutex_);
  released_.push_back(id);
}

void FakePagePort::PostTaskbarProgress(bool isState, int32_t value) {
  std::lock_guard lock(mutex_);
  taskbar_.emplace_back(isState, value);
}

void FakePagePort::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || (!held_ && !queue_.empty()); });
    if (queue_.empty()) return;  // quitting with nothing left
    Pending pending = std::move(queue_.front());
    queue_.pop_front();
    // Copied under the lock, so the test can replace the responder while this call runs.
    const Responder responder = responder_;
    lock.unlock();
    // With no responder, every call is answered NotInteger with value 0.
    const PageAnswer answer = responder ? responder(pending.call) : PageAnswer{PageAnswer::NotInteger, 0};
    pending.answered(answer);
    // The call and its callback are destroyed before the lock is taken again.
    pending = {};
    lock.lock();
    ++answered_;
    // Wakes WaitForAnswered as well as this loop.
    changed_.notify_all();
  }
}

bool FakePagePort::WaitForAnswered(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return answered_ >= count; });
}

bool FakePagePort::WaitForPosted(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

std::vector<FakePagePort::Call> FakePagePort::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<uint64_t> FakePagePort::ReleasedFunctions() const {
  std::lock_guard lock(mutex_);
  return released_;
}

std::vector<std::pair<bool, int32_t>> FakePagePort::TaskbarPosts() const {
  std::lock_guard lock(mutex_);
  return taskbar_;
}
