/*
 * Turns a confirmed residue off for one user and logs the outcome. Only after a successful disable
 * does it delete the owner marker, drop the user's Observation and clear the shared pending slot,
 * so a failure leaves all of them for a later pass.
 */
#include "watchdog/cleanup.h"

#include <chrono>

#include "watchdog/pending_slot.h"

namespace quorvane {
namespace {

std::uint64_t age_ms(MonotonicTime now, MonotonicTime observed_at) {
  // A clock at or behind the observation time gives 0 instead of a negative count; now 5 s before
  // observed_at logs 0ms.
  if (now <= observed_at) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now - observed_at).count());
}

}  // namespace

void clean_residue(WatchdogEnv& env, const std::string& sid, MonotonicTime observed_at,
                   std::optional<std::int64_t> pid, std::string_view label) {
  const std::uint64_t age = age_ms(env.monotonic_now(), observed_at);
  const std::string pid_shown = pid_text(pid);
  const Status disabled = env.disable_proxy(sid);
  if (!disabled) {
    env.file_log("cleanup failed (" + std::string(label) + ") pid=" + pid_shown + ": " +
                 describe(disabled.error()));
    return;
  }
  env.file_log("cleaned ProxyEnable=0 (" + std::string(label) + "): observed alive " +
               std::to_string(age) + "ms ago pid=" + pid_shown);
  env.delete_owner_marker();
  remove_observation(sid);
  pending_slot().clear();
}

}  // namespace quorvane
