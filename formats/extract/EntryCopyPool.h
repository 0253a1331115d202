#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Copies ranges of one file into new output files (CopyToOutputFile) on a
// few threads, so that extracting many entries keeps more than one copy
// going. The caller decides what to copy and handles each result in its own
// thread; the pool never touches an archive.
class EntryCopyPool {
 public:
  struct Job {
    size_t slot = 0;  // the caller's number for the job
    std::u16string path;
    uint32_t offset = 0;
    uint32_t size = 0;
  };
  struct Result {
    size_t slot = 0;
    bool ok = false;
    std::string error;
  };

  // sourceFd must stay open while the pool lives.
  EntryCopyPool(int sourceFd, unsigned threads);
  // Lets the jobs already taken finish, drops the others, joins the threads.
  ~EntryCopyPool();
  EntryCopyPool(const EntryCopyPool&) = delete;
  EntryCopyPool& operator=(const EntryCopyPool&) = delete;

  void Submit(Job job);
  // Waits for the next finished job. Only while InFlight() > 0.
  Result Wait();
  // Jobs submitted whose result has not been taken by Wait.
  size_t InFlight() const { return inFlight_; }

 private:
  void Work();

  int sourceFd_;
  std::mutex mutex_;
  std::condition_variable jobReady_, resultReady_;
  std::deque<Job> jobs_;
  std::deque<Result> results_;
  size_t inFlight_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
