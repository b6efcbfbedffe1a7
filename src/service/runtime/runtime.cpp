#include "service/runtime/runtime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/use_future.hpp>
#include <system_error>

namespace quorvane {

std::unique_ptr<Runtime> Runtime::create(unsigned worker_threads) {
  if (worker_threads == 0) worker_threads = std::max(1u, std::thread::hardware_concurrency());
  std::unique_ptr<Runtime> runtime(new Runtime);
  try {
    for (unsigned i = 0; i < worker_threads; ++i)
      runtime->workers_.emplace_back([io = &runtime->io_] {
        auto work = boost::asio::make_work_guard(*io);
        for (;;) {
          try {
            io->run();
            return;
          } catch (...) {
            // A task's exception must not end a worker thread; the task is gone already.
          }
        }
      });
  } catch (const std::system_error&) {
    return nullptr;  // the destructor stops and joins what was started
  }
  return runtime;
}

Runtime::~Runtime() { shutdown(); }

void Runtime::block_on(boost::asio::awaitable<void> body) {
  auto done = boost::asio::co_spawn(io_, std::move(body), boost::asio::use_future);
  try {
    done.get();
  } catch (...) {
    // The body reports nothing to its caller; an escaped exception ends it like a return.
  }
}

void Runtime::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  io_.stop();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  // The io_context destructor (later) destroys the suspended tasks' frames.
}

}  // namespace quorvane
