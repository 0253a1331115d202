#include "common/parallel/ParallelRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One call of ParallelRun. Workers hold it by shared pointer, so a worker
// that comes late finds it alive with nothing left to claim.
struct Loop {
  Loop(const std::function<void(size_t)>& w, size_t n, unsigned h) : work(w), count(n), helpers(h) {}
  const std::function<void(size_t)>& work;
  const size_t count;
  unsigned helpers;  // workers that may still join; guarded by the pool's lock
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};
  std::mutex mutex;
  std::condition_variable allFinished;
};

// Claims and runs items of the loop until none is left.
void Take(Loop& loop) {
  size_t done = 0;
  for (size_t i; (i = loop.next.fetch_add(1)) < loop.count; ++done) loop.work(i);
  if (done != 0 && loop.finished.fetch_add(done) + done == loop.count) {
    std::lock_guard<std::mutex> lock(loop.mutex);
    loop.allFinished.notify_all();
  }
}

class Workers {
 public:
  static Workers& Get() {
    static Workers workers;
    return workers;
  }

  // Lets up to loop->helpers workers join the loop; false without workers.
  bool Offer(const std::shared_ptr<Loop>& loop) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (threads_.empty()) return false;
    queue_.push_back(loop);
    wake_.notify_all();
    return true;
  }

  // Takes the loop off the queue if no worker took its last place.
  void Withdraw(const std::shared_ptr<Loop>& loop) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.erase(std::remove(queue_.begin(), queue_.end(), loop), queue_.end());
  }

  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

 private:
  Workers() {
    for (unsigned i = 0; i < kParallelWorkers; ++i) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      std::shared_ptr<Loop> loop = queue_.front();
      if (--loop->helpers == 0) queue_.pop_front();
      lock.unlock();
      Take(*loop);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Loop>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last, so the workers start on a whole pool
};

}  // namespace

void ParallelRun(size_t count, unsigned threads, const std::function<void(size_t)>& work) {
  const size_t helpers = std::min<size_t>({threads > 0 ? threads - 1 : 0, count > 0 ? count - 1 : 0, kParallelWorkers});
  if (helpers == 0) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  auto loop = std::make_shared<Loop>(work, count, static_cast<unsigned>(helpers));
  Workers& workers = Workers::Get();
  const bool offered = workers.Offer(loop);
  Take(*loop);
  {
    std::unique_lock<std::mutex> lock(loop->mutex);
    loop->allFinished.wait(lock, [&] { return loop->finished.load() == count; });
  }
  if (offered) workers.Withdraw(loop);
}
