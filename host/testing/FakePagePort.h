#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "host/script/PagePort.h"

// A page for the tests: posted calls are answered one at a time, in posting
// order, on a thread of the fake (the page's thread), by the responder; calls
// can be held back to answer them later. Records every call, released
// function and taskbar post.
class FakePagePort final : public PagePort {
 public:
  struct Call {
    PageCallTarget target;
    std::vector<ScriptValue> args;
  };
  using Responder = std::function<PageAnswer(const Call&)>;

  FakePagePort();
  ~FakePagePort() override;

  // Answers every call with responder (default: NotInteger, as a function
  // that returns nothing).
  void SetResponder(Responder responder);
  // While held, posted calls wait; Release lets them run.
  void Hold();
  void Release();

  void PostCall(const PageCallTarget& target, std::vector<ScriptValue> args, Answered answered) override;
  void ReleaseFunction(uint64_t id) override;
  void PostTaskbarProgress(bool isState, int32_t value) override;

  // Waits until count calls have been answered (or posted, for
  // WaitForPosted); false after timeout.
  bool WaitForAnswered(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool WaitForPosted(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  std::vector<Call> Calls() const;
  std::vector<uint64_t> ReleasedFunctions() const;
  std::vector<std::pair<bool, int32_t>> TaskbarPosts() const;

 private:
  struct Pending {
    Call call;
    Answered answered;
  };
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Responder responder_;
  bool held_ = false;
  bool quit_ = false;
  std::deque<Pending> queue_;
  std::vector<Call> calls_;
  size_t answered_ = 0;
  std::vector<uint64_t> released_;
  std::vector<std::pair<bool, int32_t>> taskbar_;
  std::thread thread_;
};
