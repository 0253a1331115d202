/*
 * Runs worker threads that take copy jobs from a queue under mutex_, copy each with
 * CopyToOutputFile, and queue a result that Wait hands back in the order the jobs finish. A second
 * mutex, filesMutex_, is taken around every commit, so a caller holding it through HoldFiles
 * delays all commits. Stop, called under that lock, sets stopped_ so that later commits refuse.
 * The destructor stops the pool, then wakes and joins the workers.
 */
#include "formats/extract/EntryCopyPool.h"

#include <cassert>

#include "formats/extract/OutputFile.h"
#include "formats/reason/FormatReasons.h"

EntryCopyPool::EntryCopyPool(const EntrySource& source, unsigned threads) : source_(source) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

EntryCopyPool::~EntryCopyPool() {
  {
    // Stop comes first, under the files lock, so jobs still running discard their files rather
    // than commit them while the pool goes away.
    std::unique_lock held = HoldFiles();
    Stop(held);
  }
  {
    std::lock_guard lock(mutex_);
    // closing_ makes the workers return even with jobs queued; Stop has already emptied the queue.
    closing_ = true;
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
  // The count drops only when a result is taken, so InFlight counts results not yet handed out.
  --inFlight_;
  return result;
}

std::unique_lock<std::mutex> EntryCopyPool::HoldFiles() { return std::unique_lock(filesMutex_); }

void EntryCopyPool::Stop([[maybe_unused]] std::unique_lock<std::mutex>& held) {
  assert(held.owns_lock() && held.mutex() == &filesMutex_);  // no file is being put in place
  stopped_ = true;
  std::lock_guard lock(mutex_);
  // Dropped jobs never give a result, so they leave the count; otherwise a caller looping while
  // InFlight() > 0 would wait forever.
  inFlight_ -= jobs_.size();
  jobs_.clear();
}

void EntryCopyPool::Work() {
  const PutInPlace putInPlace = [this](ConfinedOutputFile& file, std::string& error) {
    std::lock_guard files(filesMutex_);
    // Checked under filesMutex_, so a commit either finishes before Stop takes the lock or sees
    // stopped_ and fails with the stop reason.
    if (stopped_) {
      error = Reason(reasons::kExtractionStopped);
      return false;
    }
    return file.Commit(error);
  };
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      jobReady_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      if (closing_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Result result{job.slot, false, {}};
    result.ok = CopyToOutputFile(*job.root, job.target, source_, job.offset, job.size, result.error, putInPlace);
    {
      std::lock_guard lock(mutex_);
      results_.push_back(std::move(result));
    }
    resultReady_.notify_one();
  }
}
