#include "formats/extract/EntryCopyPool.h"

#include "formats/extract/OutputFile.h"

EntryCopyPool::EntryCopyPool(int sourceFd, unsigned threads) : sourceFd_(sourceFd) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

EntryCopyPool::~EntryCopyPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  jobReady_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void EntryCopyPool::Submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ++inFlight_;
  jobReady_.notify_one();
}

EntryCopyPool::Result EntryCopyPool::Wait() {
  std::unique_lock lock(mutex_);
  resultReady_.wait(lock, [this] { return !results_.empty(); });
  Result result = std::move(results_.front());
  results_.pop_front();
  --inFlight_;
  return result;
}

void EntryCopyPool::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      jobReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Result result{job.slot, false, {}};
    result.ok = CopyToOutputFile(job.path, sourceFd_, job.offset, job.size, result.error);
    {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
    }
    resultReady_.notify_one();
  }
}
