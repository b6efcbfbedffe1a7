#pragma once
// Per user, the last owner marker that qualified while the user's GUI was seen running.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

using MonotonicClock = std::chrono::steady_clock;
using MonotonicTime = MonotonicClock::time_point;

struct Observation {
  std::optional<std::int64_t> pid;
  std::string proxy_server;
  std::string host;
  std::uint16_t port = 0;
  MonotonicTime observed_at;
  friend bool operator==(const Observation&, const Observation&) = default;
};

// The process-wide table from SID text (byte for byte) to Observation, each call atomic under
// the table's own lock. No age limit is applied here; the decision applies it.
// The clock is read under the lock, so of two racing stores the one that lands last carries the
// later reading.
void store_observation(const std::string& sid, Observation observation,
                       const std::function<MonotonicTime()>& monotonic_now);
std::optional<Observation> find_observation(const std::string& sid);
void remove_observation(const std::string& sid);

// The pid as log lines show it: decimal digits (with a minus sign when negative), or "?".
std::string pid_text(std::optional<std::int64_t> pid);

}  // namespace quorvane
