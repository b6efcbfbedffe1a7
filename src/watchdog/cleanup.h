#pragma once
// Switching a confirmed residue off and forgetting the case.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "watchdog/watchdog_env.h"

namespace quorvane {

// The labels of the log lines: confirmed by the first evaluation of a pass (or the pre-shutdown
// pass), or by the second one after the confirmation wait.
inline constexpr std::string_view LABEL_DIRECT = "direct";
inline constexpr std::string_view LABEL_AFTER_CONFIRMATION = "after-confirmation";

// Sets ProxyEnable to 0 and logs the outcome. Only on success are the owner marker, the user's
// Observation and the remembered suspicion (whoever's it is) dropped; a failure leaves them for
// the next pass to try again.
void clean_residue(WatchdogEnv& env, const std::string& sid, MonotonicTime observed_at,
                   std::optional<std::int64_t> pid, std::string_view label);

}  // namespace quorvane
