#pragma once
// The decision whether the console user's proxy setting is residue of a GUI that died.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "watchdog/watchdog_env.h"

namespace quorvane {

// Oldest Observation a Startup or Periodic pass uses; exactly 300 s is still young enough.
inline constexpr std::chrono::seconds OBSERVATION_MAX_AGE_SECS{300};

enum class Trigger { Startup, Periodic, Shutdown };

// "Startup", "Periodic" or "Shutdown", as the log lines show it.
std::string_view display_text(Trigger trigger);

// The bail reasons in the order a Startup or Periodic evaluation can reach them.
namespace bail_reason {
inline constexpr std::string_view NO_CONSOLE_USER = "no-console-user";
inline constexpr std::string_view LOCK_PROBE_FAILED = "lock-probe-failed";
inline constexpr std::string_view GUI_ALIVE = "gui-alive";
inline constexpr std::string_view NO_PRIOR_OBSERVATION_OR_STALE = "no-prior-observation-or-stale";
inline constexpr std::string_view NO_PRIOR_OBSERVATION = "no-prior-observation";  // Shutdown only
inline constexpr std::string_view REGISTRY_READ_FAILED = "registry-read-failed";
inline constexpr std::string_view PROXY_ENABLE_OFF = "ProxyEnable=0";
inline constexpr std::string_view PROXY_SERVER_EMPTY = "ProxyServer-empty";
inline constexpr std::string_view AUTO_CONFIG_URL_SET = "AutoConfigURL-set";
inline constexpr std::string_view PROXY_SERVER_UNPARSABLE = "ProxyServer-unparsable";
inline constexpr std::string_view NON_LOOPBACK_PROXY = "non-loopback-proxy";
inline constexpr std::string_view REGISTRY_CHANGED = "registry-changed-since-observation";
inline constexpr std::string_view ALIEN_OWNER = "alien-owner-on-same-port";
inline constexpr std::string_view ORPHAN_CORE_ALIVE = "orphan-core-alive";
}  // namespace bail_reason

// Residue to clean; pid and observed_at come from the Observation the evaluation used.
struct Residue {
  std::string sid;
  std::optional<std::int64_t> pid;
  MonotonicTime observed_at;
  friend bool operator==(const Residue&, const Residue&) = default;
};

struct Bail {
  std::string_view reason;
  friend bool operator==(const Bail&, const Bail&) = default;
};

// Suspected, not yet confirmed: the suspicion was just stored or is younger than 30 s.
struct Pending {
  friend bool operator==(const Pending&, const Pending&) = default;
};

using Verdict = std::variant<Residue, Bail, Pending>;

// One evaluation. Suspends only inside the port probe; Shutdown neither probes the lock, the
// Observation's age nor the port, and never yields Pending.
boost::asio::awaitable<Verdict> evaluate_residue(WatchdogEnv& env, Trigger trigger);

// Drops the user's Observation, and the remembered suspicion when it is this user's.
void forget_observation(const std::string& sid);

}  // namespace quorvane
