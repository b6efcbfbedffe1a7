/*
 * Tests the shutdown signal's three completion paths and the blocking pool's growth, cap and idle
 * retirement.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "service/runtime/blocking_pool.h"
#include "service/runtime/shutdown_signal.h"

namespace quorvane {
namespace {

TEST(ShutdownSignal, CompletesOnSendOnDestructionAndForALateWaiter) {
  struct Case {
    const char* name;
    bool send;        // send, or just destroy the sender
    bool wait_first;  // the receiver waits before the sender acts
  } cases[] = {{"sent", true, true}, {"dropped", false, true}, {"late waiter", true, false}};
  for (const auto& c : cases) {
    auto signal = ShutdownSignal::create();
    int calls = 0;
    if (c.wait_first) signal.receiver.on_fired([&] { ++calls; });
    {
      ShutdownSender sender = std::move(signal.sender);
      if (c.send) std::move(sender).send();
      // Inside the scope the callback has run only if registered first and sent; a dropped sender
      // fires at the closing brace.
      EXPECT_EQ(calls, c.wait_first && c.send ? 1 : 0) << c.name;
    }
    // Registered after the signal fired, the callback runs at once.
    if (!c.wait_first) signal.receiver.on_fired([&] { ++calls; });
    EXPECT_EQ(calls, 1) << c.name;
    EXPECT_TRUE(signal.receiver.fired()) << c.name;
  }
}

TEST(BlockingPool, StartsThreadsOnDemandUpToItsMaximum) {
  BlockingPool pool(3);
  EXPECT_EQ(pool.thread_count(), 0u);
  std::mutex lock;
  std::condition_variable changed;
  int running = 0;
  int done = 0;
  bool released = false;
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(pool.submit([&] {
      std::unique_lock guard(lock);
      ++running;
      changed.notify_all();
      changed.wait(guard, [&] { return released; });
      ++done;
      changed.notify_all();
    }));
  std::unique_lock guard(lock);
  changed.wait(guard, [&] { return running == 3; });  // the other two wait for a free thread
  EXPECT_EQ(pool.thread_count(), 3u);
  released = true;
  changed.notify_all();
  changed.wait(guard, [&] { return done == 5; });
}

TEST(BlockingPool, RetiresIdleThreadsAndStartsNewOnesLater) {
  BlockingPool pool(2, std::chrono::milliseconds(10));
  std::promise<void> first;
  pool.submit([&] { first.set_value(); });
  first.get_future().wait();
  while (pool.thread_count() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::promise<int> second;
  pool.submit([&] { second.set_value(7); });
  EXPECT_EQ(second.get_future().get(), 7);
}

}  // namespace
}  // namespace quorvane
