/*
 * Runs jobs on threads started lazily up to max_threads_. Each worker waits on wake_ for queued
 * jobs and retires after idle_timeout_ without work, recording its id in finished_ so the next
 * submit joins it. All shared state is guarded by lock_.
 */
#include "service/runtime/blocking_pool.h"

#include <algorithm>
#include <system_error>

namespace quorvane {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads), idle_timeout_(idle_timeout) {}

BlockingPool::~BlockingPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    // Workers exit only with jobs_ empty, so queued jobs still run; joining happens without the
    // lock held.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) t.join();
}

bool BlockingPool::submit(std::function<void()> job) {
  std::unique_lock guard(lock_);
  // Join threads that retired since the last call, so their handles do not pile up.
  for (auto it = threads_.begin(); it != threads_.end();) {
    if (std::find(finished_.begin(), finished_.end(), it->get_id()) != finished_.end()) {
      it->join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
  finished_.clear();

  jobs_.push_back(std::move(job));
  // No new thread while idle workers cover the queue or the cap is reached; one idle worker and
  // two jobs starts another.
  if (idle_ >= jobs_.size() || live_ >= max_threads_) {
    guard.unlock();
    wake_.notify_one();
    return true;
  }
  try {
    threads_.emplace_back([this] { worker(); });
    ++live_;
  } catch (const std::system_error&) {
    // With a worker alive, the job stays queued for it.
    if (live_ == 0) {
      jobs_.pop_back();
      return false;
    }
  }
  return true;
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard guard(lock_);
  return live_;
}

void BlockingPool::worker() {
  std::unique_lock guard(lock_);
  for (;;) {
    ++idle_;
    const bool woke =
        wake_.wait_for(guard, idle_timeout_, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty() && (stopping_ || !woke)) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    guard.unlock();
    job();
    guard.lock();
  }
  --live_;
  finished_.push_back(std::this_thread::get_id());
}

}  // namespace quorvane
