#pragma once
// One watchdog pass, the periodic schedule and the pre-shutdown pass, on a given environment.

#include <chrono>

#include "watchdog/decision.h"

namespace quorvane {

inline constexpr std::chrono::seconds INITIAL_DELAY_SECS{60};
inline constexpr std::chrono::seconds TICK_INTERVAL_SECS{30};
inline constexpr std::chrono::seconds PRESHUTDOWN_BUDGET_SECS{5};

// Evaluates, then cleans, logs the bail, or logs the suspicion, waits 30 s and evaluates once
// more. Only the first evaluation's bail is logged.
boost::asio::awaitable<void> watchdog_tick(WatchdogEnv& env, Trigger trigger);

// 60 s, the Startup pass, then a Periodic pass 30 s after the end of each pass, for ever.
boost::asio::awaitable<void> run_watchdog_loop(WatchdogEnv& env);

// Refreshes the Observation of a GUI that still runs, then runs the Shutdown pass, on a
// single-threaded run time of its own, abandoned where it waits when `budget` has passed.
// Returns at once when that run time cannot be built.
void run_preshutdown_pass(WatchdogEnv& env, std::chrono::milliseconds budget);

}  // namespace quorvane
