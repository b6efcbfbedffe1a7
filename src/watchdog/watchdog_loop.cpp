#include <utility>  // before Asio: Boost 1.74 with GCC 12 misses it in C++20 mode

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

#include "watchdog/watchdog.h"

namespace quorvane {
namespace {

constexpr std::chrono::seconds INITIAL_DELAY_SECS{60};
constexpr std::chrono::seconds TICK_INTERVAL_SECS{30};

boost::asio::awaitable<void> sleep_for(std::chrono::seconds duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// One pass of the watchdog. The residue checks come with the watchdog's decision.
void watchdog_pass() {}

}  // namespace

boost::asio::awaitable<void> watchdog_loop() {
  co_await sleep_for(INITIAL_DELAY_SECS);
  watchdog_pass();
  for (;;) {
    co_await sleep_for(TICK_INTERVAL_SECS);
    watchdog_pass();
  }
}

void watchdog_on_preshutdown() {}

}  // namespace quorvane
