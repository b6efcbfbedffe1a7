#pragma once

#include <string>

#include "watchdog/watchdog_env.h"

namespace quorvane {

// Reads the owner marker for the user whose lock was found held and, when it qualifies (schema 2,
// a loopback host, a port, a proxy text, a set_at at most 7 days old), logs "observed alive" and
// stores it as the user's Observation. A legacy (schema 1) marker is only logged; every other
// rejection is silent and leaves the table as it was.
void record_observation(MarkerEnv& env, const std::string& sid);

}  // namespace quorvane
