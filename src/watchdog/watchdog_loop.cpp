/*
 * Binds the watchdog's two entry points to the system environment, giving the preshutdown pass
 * PRESHUTDOWN_BUDGET_SECS.
 */
#include "watchdog/system_env.h"
#include "watchdog/tick.h"
#include "watchdog/watchdog.h"

namespace quorvane {

boost::asio::awaitable<void> watchdog_loop() { return run_watchdog_loop(system_env()); }

void watchdog_on_preshutdown() { run_preshutdown_pass(system_env(), PRESHUTDOWN_BUDGET_SECS); }

}  // namespace quorvane
