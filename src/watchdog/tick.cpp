#include "watchdog/tick.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <string>

#include "watchdog/cleanup.h"
#include "watchdog/pending_slot.h"

namespace quorvane {
namespace {

// "ProxyEnable=0" is the normal state of a user without the GUI, and without a console user
// there is nobody to report on: logging them would flood the log every 30 s.
bool is_logged(const Bail& bail) {
  return bail.reason != bail_reason::PROXY_ENABLE_OFF &&
         bail.reason != bail_reason::NO_CONSOLE_USER;
}

// Nothing a pass meets is meant to escape it; should anything still be thrown (out of memory),
// that pass is lost but the schedule goes on.
boost::asio::awaitable<void> guarded_tick(WatchdogEnv& env, Trigger trigger) {
  try {
    co_await watchdog_tick(env, trigger);
  } catch (const std::exception&) {
  }
}

boost::asio::awaitable<void> preshutdown_pass(WatchdogEnv& env) {
  if (const auto sid = env.console_user_sid(); sid && env.probe_gui_lock(*sid) == LockProbe::Held) {
    env.record_observation(*sid);
  }
  co_await watchdog_tick(env, Trigger::Shutdown);
}

}  // namespace

boost::asio::awaitable<void> watchdog_tick(WatchdogEnv& env, Trigger trigger) {
  const std::string trigger_text(display_text(trigger));
  Verdict verdict = co_await evaluate_residue(env, trigger);
  if (const auto* residue = std::get_if<Residue>(&verdict)) {
    clean_residue(env, residue->sid, residue->observed_at, residue->pid, LABEL_DIRECT);
    co_return;
  }
  if (const auto* bail = std::get_if<Bail>(&verdict)) {
    if (is_logged(*bail)) env.file_log("bail(" + trigger_text + "): " + std::string(bail->reason));
    co_return;
  }
  env.file_log("pending(" + trigger_text + "): residue suspected, awaiting 30s confirmation");
  co_await env.sleep(CONFIRM_SECS);
  verdict = co_await evaluate_residue(env, trigger);
  if (const auto* residue = std::get_if<Residue>(&verdict)) {
    clean_residue(env, residue->sid, residue->observed_at, residue->pid, LABEL_AFTER_CONFIRMATION);
  }
}

boost::asio::awaitable<void> run_watchdog_loop(WatchdogEnv& env) {
  co_await env.sleep(INITIAL_DELAY_SECS);
  co_await guarded_tick(env, Trigger::Startup);
  for (;;) {
    co_await env.sleep(TICK_INTERVAL_SECS);
    co_await guarded_tick(env, Trigger::Periodic);
  }
}

void run_preshutdown_pass(WatchdogEnv& env, std::chrono::milliseconds budget) {
  try {
    boost::asio::io_context runtime(1);
    boost::asio::co_spawn(runtime, preshutdown_pass(env), boost::asio::detached);
    // Destroying the run time with the pass still suspended abandons it where it waits.
    runtime.run_for(budget);
  } catch (...) {
    // No run time, or a failure inside the pass: either way the stop sequence goes on.
  }
}

}  // namespace quorvane
