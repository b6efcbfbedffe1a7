#pragma once
// The watchdog's entry points for the service host.

#include <boost/asio/awaitable.hpp>

namespace quorvane {

// Sleeps 60 s, runs the Startup pass, then a Periodic pass 30 s after the end of each pass.
// Never returns; it ends when its run time is shut down.
boost::asio::awaitable<void> watchdog_loop();

// The last pass before the system shuts down, bounded by 5 s on a run time of its own.
void watchdog_on_preshutdown();

}  // namespace quorvane
