/*
 * Decides whether the console user's enabled proxy setting is left over from a GUI that died.
 * evaluate_residue checks, in a fixed order, the console user, the GUI lock and the Observation's
 * age (both skipped on Shutdown), then the registry contents, then the port probe and the
 * pending-slot confirmation (also skipped on Shutdown). Each failing check yields a Bail. Some
 * bails also forget the user's Observation and suspicion, so the GUI has to be observed again
 * before a later pass can act.
 */
#include "watchdog/decision.h"

#include "watchdog/pending_slot.h"
#include "watchdog/proxy_check/loopback.h"
#include "watchdog/proxy_check/proxy_server.h"

namespace quorvane {
namespace {

Bail forget_and_bail(const std::string& sid, std::string_view reason) {
  forget_observation(sid);
  return Bail{reason};
}

// Steps 2 to 4: the Observation the evaluation goes on with, or the bail that ends it.
std::variant<Observation, Bail> usable_observation(WatchdogEnv& env, const std::string& sid,
                                                   Trigger trigger) {
  if (trigger == Trigger::Shutdown) {
    // The last pass before shutdown trusts any Observation, whatever its age or the lock.
    std::optional<Observation> observation = find_observation(sid);
    if (!observation) return Bail{bail_reason::NO_PRIOR_OBSERVATION};
    return std::move(*observation);
  }
  switch (env.probe_gui_lock(sid)) {
    case LockProbe::Failed:
      return Bail{bail_reason::LOCK_PROBE_FAILED};
    case LockProbe::Held:
      // The Observation is refreshed while the GUI is seen alive, so its age starts again from
      // now.
      env.record_observation(sid);
      return Bail{bail_reason::GUI_ALIVE};
    case LockProbe::Absent:
    case LockProbe::Free:
      break;
  }
  std::optional<Observation> observation = find_observation(sid);
  // The age test is strict: an Observation exactly 300 s old still passes, while one clock tick
  // older is stale and forgotten.
  if (!observation || env.monotonic_now() - observation->observed_at > OBSERVATION_MAX_AGE_SECS) {
    return forget_and_bail(sid, bail_reason::NO_PRIOR_OBSERVATION_OR_STALE);
  }
  return std::move(*observation);
}

// Steps 6 to 11: the registry must still hold exactly the loopback proxy the GUI claimed.
std::optional<Bail> check_settings(const std::string& sid, const ProxySettings& settings,
                                   const Observation& observation) {
  if (!settings.proxy_enable) return forget_and_bail(sid, bail_reason::PROXY_ENABLE_OFF);
  if (!settings.proxy_server) return forget_and_bail(sid, bail_reason::PROXY_SERVER_EMPTY);
  if (settings.auto_config_url) return forget_and_bail(sid, bail_reason::AUTO_CONFIG_URL_SET);
  const std::vector<ProxyEntry> entries = parse_proxy_server(*settings.proxy_server);
  // An unparsable string bails without forgetting, so the Observation stays for the next pass.
  if (entries.empty()) return Bail{bail_reason::PROXY_SERVER_UNPARSABLE};
  for (const ProxyEntry& entry : entries) {
    if (!is_loopback_host(entry.host)) return forget_and_bail(sid, bail_reason::NON_LOOPBACK_PROXY);
  }
  // The comparison is exact, so even a trailing space counts as a change.
  if (*settings.proxy_server != observation.proxy_server) {
    return forget_and_bail(sid, bail_reason::REGISTRY_CHANGED);
  }
  return std::nullopt;
}

Residue residue_of(const std::string& sid, const Observation& observation) {
  return Residue{sid, observation.pid, observation.observed_at};
}

}  // namespace

std::string_view display_text(Trigger trigger) {
  switch (trigger) {
    case Trigger::Startup:
      return "Startup";
    case Trigger::Periodic:
      return "Periodic";
    case Trigger::Shutdown:
      return "Shutdown";
  }
  return "";
}

boost::asio::awaitable<Verdict> evaluate_residue(WatchdogEnv& env, Trigger trigger) {
  const std::optional<std::string> sid = env.console_user_sid();
  if (!sid) co_return Bail{bail_reason::NO_CONSOLE_USER};

  std::variant<Observation, Bail> found = usable_observation(env, *sid, trigger);
  if (auto* bail = std::get_if<Bail>(&found)) co_return *bail;
  const Observation observation = std::get<Observation>(std::move(found));

  const Result<ProxySettings> settings = env.read_proxy_settings(*sid);
  if (!settings) co_return Bail{bail_reason::REGISTRY_READ_FAILED};
  if (auto bail = check_settings(*sid, settings.value(), observation)) co_return *bail;

  // Shutdown returns the residue at once, with no port probe and no waiting suspicion.
  if (trigger == Trigger::Shutdown) co_return residue_of(*sid, observation);

  // The port comes from the owner marker, not from the ProxyServer entries.
  if (co_await env.port_in_use(observation.host, observation.port)) {
    // Something listens on the claimed port. If the core is not running, the listener belongs to
    // someone else and the case is dropped; if the core runs, the Observation is kept.
    if (!env.core_alive()) co_return forget_and_bail(*sid, bail_reason::ALIEN_OWNER);
    co_return Bail{bail_reason::ORPHAN_CORE_ALIVE};
  }

  // True when an earlier suspicion confirms this one; otherwise the suspicion is just stored or
  // still young, and the verdict is Pending.
  if (pending_slot().confirm_or_suspect(*sid, *settings->proxy_server, env.monotonic_now())) {
    co_return residue_of(*sid, observation);
  }
  co_return Pending{};
}

void forget_observation(const std::string& sid) {
  remove_observation(sid);
  pending_slot().forget_user(sid);
}

}  // namespace quorvane
