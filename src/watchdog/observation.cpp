/*
 * Keeps one process-wide map from SID text to Observation, created on first use, with one mutex
 * around it. Store, find and remove each hold the lock for their whole body. A store replaces any
 * earlier entry for the same SID, and find hands back a copy that later stores do not change.
 */
#include "watchdog/observation.h"

#include <map>
#include <mutex>

namespace quorvane {
namespace {

struct ObservationTable {
  std::mutex lock;
  // std::less<> is a transparent comparator, so lookups can compare keys without building a new
  // key string.
  std::map<std::string, Observation, std::less<>> entries;
};

ObservationTable& observation_table() {
  static ObservationTable table;
  return table;
}

}  // namespace

void store_observation(const std::string& sid, Observation observation,
                       const std::function<MonotonicTime()>& monotonic_now) {
  ObservationTable& table = observation_table();
  std::lock_guard guard(table.lock);
  // Overwrites any observed_at the caller set, so the stored time is always this reading of the
  // clock.
  observation.observed_at = monotonic_now();
  table.entries.insert_or_assign(sid, std::move(observation));
}

std::optional<Observation> find_observation(const std::string& sid) {
  ObservationTable& table = observation_table();
  std::lock_guard guard(table.lock);
  const auto it = table.entries.find(sid);
  if (it == table.entries.end()) return std::nullopt;
  return it->second;
}

void remove_observation(const std::string& sid) {
  ObservationTable& table = observation_table();
  std::lock_guard guard(table.lock);
  // Erasing a SID that is not in the map does nothing.
  table.entries.erase(sid);
}

std::string pid_text(std::optional<std::int64_t> pid) {
  return pid ? std::to_string(*pid) : std::string("?");
}

}  // namespace quorvane
