#pragma once
// The outcome of one named-pipe self-test and its compact JSON form.

#include <optional>
#include <string>

namespace quorvane {

struct ProbeResult {
  bool ok = false;
  bool listener_ok = false;
  bool client_connect_ok = false;
  bool roundtrip_ok = false;
  bool timed_out = false;
  std::optional<std::string> error_layer;
  std::optional<std::string> error;
  std::string pipe_name;

  // Records the first failure only; later calls change nothing.
  void set_error(std::string layer, std::string message);

  friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};

// One JSON object, keys in field order, no whitespace between tokens.
std::string to_json(const ProbeResult& result);

// What the route answers when the blocking task that ran the probe failed.
ProbeResult join_failure_result();

// The answer to a request that comes while another probe runs.
ProbeResult busy_result();

}  // namespace quorvane
