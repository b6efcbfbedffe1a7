#pragma once
// Threads for blocking work (the pipe probe), started on demand up to a maximum and retired
// after a while without work, so that a blocking call never occupies an I/O worker.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads,
                        std::chrono::milliseconds idle_timeout = std::chrono::seconds(10));
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;
  ~BlockingPool();  // finishes queued jobs, then joins every thread

  // Runs the job on a pool thread; queued when all `max_threads` are busy.
  // Returns false when no thread could be started and none exists to take the job.
  bool submit(std::function<void()> job);

  std::size_t thread_count() const;

 private:
  void worker();

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> finished_;  // retired threads waiting to be joined
  std::size_t live_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace quorvane
