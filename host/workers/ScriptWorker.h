#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread of an asynchronous script call: a shared state with a
// done flag and the exit code, which stays readable for as long as anyone
// holds the object, whoever else has cleaned the worker up.
//
// The thread is joined only by the worker manager (WorkThreadManager), never
// by the worker itself.
class ScriptWorker {
 public:
  using Body = std::function<int32_t()>;

  // A worker that has not started; id tells it apart in the debug output.
  explicit ScriptWorker(uint64_t id) : id_(id) {}
  ~ScriptWorker();
  ScriptWorker(const ScriptWorker&) = delete;
  ScriptWorker& operator=(const ScriptWorker&) = delete;

  uint64_t id() const { return id_; }

  // Starts the thread that runs body; its result becomes the exit code. The
  // body and everything it holds are destroyed on the worker's thread before
  // the worker counts as done. False when no thread could be created: the
  // worker is then done with exit code -1.
  bool Start(Body body);

  bool IsDone() const;
  // The exit code once done, 0 before.
  int32_t ExitCode() const;
  // Blocks until the worker is done.
  void Wait() const;
  // Blocks until the worker is done or the time has passed; true when done.
  bool WaitFor(std::chrono::milliseconds timeout) const;

  // Joins the thread once it is done (at once after Wait); later calls do
  // nothing. Called by the worker manager only.
  void Join();

 private:
  void Finish(int32_t exitCode);

  const uint64_t id_;
  mutable std::mutex mutex_;
  mutable std::condition_variable doneChanged_;
  bool done_ = false;
  int32_t exitCode_ = 0;
  std::thread thread_;
  std::once_flag joined_;
};
