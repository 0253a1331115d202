#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/path/ConfinedFolder.h"
#include "common/path/ConfinedPath.h"
#include "formats/extract/EntrySource.h"

// Copies ranges of the archive file into new output files (CopyToOutputFile) on a
// few threads, so that extracting many entries keeps more than one copy
// going. The caller decides what to copy and handles each result in its own
// thread; the pool never touches an archive.
//
// The caller can hold the files back (HoldFiles): copies that finish
// meanwhile wait before taking their targets' places. Holding them while it
// asks the user whether to go on, and stopping the pool (Stop) before it lets
// go when the answer is "stop", makes sure no file appears after that answer.
class EntryCopyPool {
 public:
  struct Job {
    size_t slot = 0;  // the caller's number for the job
    const ConfinedFolder* root = nullptr;  // open, and alive while the job is
    ConfinedTarget target;
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  struct Result {
    size_t slot = 0;
    bool ok = false;
    std::string error;
  };

  // source must be open, and outlive the pool.
  EntryCopyPool(const EntrySource& source, unsigned threads);
  // Stops (see Stop) and joins the threads.
  ~EntryCopyPool();
  EntryCopyPool(const EntryCopyPool&) = delete;
  EntryCopyPool& operator=(const EntryCopyPool&) = delete;

  void Submit(Job job);
  // Waits for the next finished job. Only while InFlight() > 0.
  Result Wait();
  // Jobs submitted whose result has not been taken by Wait.
  size_t InFlight() const { return inFlight_; }

  // While the returned lock lives, no copy takes its target's place.
  std::unique_lock<std::mutex> HoldFiles();
  // From now on no copy takes its target's place: the jobs not started are
  // dropped (they give no result), those under way discard their files and
  // report "stopped". `held` is the caller's HoldFiles lock.
  void Stop(std::unique_lock<std::mutex>& held);

 private:
  void Work();

  const EntrySource& source_;
  std::mutex mutex_;
  std::condition_variable jobReady_, resultReady_;
  std::deque<Job> jobs_;
  std::deque<Result> results_;
  size_t inFlight_ = 0;
  bool closing_ = false;
  // Guards the step that puts a file in place, against HoldFiles and Stop.
  std::mutex filesMutex_;
  std::atomic<bool> stopped_{false};
  std::vector<std::thread> threads_;
};
