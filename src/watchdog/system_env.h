#pragma once
// The environment the service's watchdog runs in.

#include <chrono>

#include "watchdog/watchdog_env.h"

namespace quorvane {

// The process-wide environment of this platform: on Windows the console user, the registry,
// the session files, the launcher's core_alive and the file log; natively (tests, benchmarks of
// the hub) a machine without a console user, so that every pass ends silently.
WatchdogEnv& system_env();

// A timer on the calling coroutine's executor.
boost::asio::awaitable<void> sleep_for(std::chrono::seconds duration);

}  // namespace quorvane
