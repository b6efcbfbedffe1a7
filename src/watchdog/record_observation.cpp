/*
 * Turns the GUI's owner marker into a stored observation for one user. record_observation reads
 * the marker bytes through MarkerEnv and needs valid UTF-8 and a schema_version. It logs version 1
 * and stops, and ignores every version other than 2. A version 2 marker that passes qualify is
 * logged as alive and handed to store_observation.
 */
#include "watchdog/record_observation.h"

#include "common/utf.h"
#include "watchdog/proxy_check/loopback.h"
#include "watchdog/raw_marker.h"
#include "watchdog/set_at.h"

namespace quorvane {
namespace {

constexpr std::int64_t kLegacySchema = 1;
constexpr std::int64_t kCurrentSchema = 2;

// The checks a version-2 marker must pass, in order; the first that fails rejects it silently.
std::optional<Observation> qualify(const RawMarker& marker, std::int64_t now_ms) {
  if (!marker.host) return std::nullopt;
  // The range check comes before the uint16 cast below, so 70000 is rejected rather than wrapping
  // to 4464.
  if (!marker.port || *marker.port < 1 || *marker.port > 65535) return std::nullopt;
  if (!marker.proxy_server || !marker.set_at) return std::nullopt;
  const auto set_at = parse_set_at(*marker.set_at);
  // A set_at that does not parse, or an age above MARKER_MAX_AGE_MS, rejects the marker.
  if (!set_at || marker_age_ms(now_ms, *set_at) > MARKER_MAX_AGE_MS) return std::nullopt;
  if (!is_loopback_host(*marker.host)) return std::nullopt;
  Observation observation;
  observation.pid = marker.pid;
  observation.proxy_server = *marker.proxy_server;
  observation.host = *marker.host;
  observation.port = static_cast<std::uint16_t>(*marker.port);
  return observation;
}

std::string legacy_line(std::int64_t schema_version, const std::string& sid) {
  return "marker schema v" + std::to_string(schema_version) + " (legacy) for user " + sid +
         " \xE2\x80\x94 not promoted to observation; awaiting v2 GUI rewrite";  // U+2014
}

}  // namespace

void record_observation(MarkerEnv& env, const std::string& sid) {
  const std::optional<std::string> bytes = env.read_owner_marker();
  // Invalid UTF-8 is dropped here because parse_raw_marker expects valid UTF-8 input.
  if (!bytes || !is_valid_utf8(*bytes)) return;
  const std::optional<RawMarker> marker = parse_raw_marker(*bytes);
  // A marker without schema_version is ignored silently, just like an unusable one.
  if (!marker || !marker->schema_version) return;
  // Version 1 is only logged for the user and is never promoted.
  if (*marker->schema_version == kLegacySchema) {
    env.file_log(legacy_line(*marker->schema_version, sid));
    return;
  }
  // Any other version, such as 7, is ignored without a log line.
  if (*marker->schema_version != kCurrentSchema) return;
  std::optional<Observation> observation = qualify(*marker, env.wall_clock_ms());
  if (!observation) return;
  env.file_log("observed alive: sid=" + sid + " pid=" + pid_text(observation->pid) +
               " proxy=" + observation->proxy_server);
  // The clock is passed as a callback that captures env by reference, rather than as a time
  // already read.
  store_observation(sid, std::move(*observation), [&env] { return env.monotonic_now(); });
}

}  // namespace quorvane
