#pragma once
// The service's asynchronous run time: an I/O context driven by one worker thread per logical
// processor, plus a pool of up to 512 threads for blocking work.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <thread>
#include <vector>

#include "service/runtime/blocking_pool.h"

namespace quorvane {

inline constexpr std::size_t BLOCKING_POOL_MAX_THREADS = 512;

class Runtime {
 public:
  // Null when the worker threads cannot be started.
  static std::unique_ptr<Runtime> create(unsigned worker_threads = 0);
  ~Runtime();  // shutdown()

  boost::asio::io_context& io() { return io_; }
  BlockingPool& blocking_pool() { return pool_; }

  // Runs `body` on the workers and blocks the calling thread until it completes.
  void block_on(boost::asio::awaitable<void> body);

  // Stops the workers and destroys every task still alive at its suspension point.
  void shutdown();

 private:
  Runtime() = default;

  boost::asio::io_context io_;
  BlockingPool pool_{BLOCKING_POOL_MAX_THREADS};
  std::vector<std::thread> workers_;
  bool shut_down_ = false;
};

}  // namespace quorvane
