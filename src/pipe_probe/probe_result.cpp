/*
 * Fills and serializes probe records. set_error keeps only the first failure, and to_json writes
 * every field as a JSON member. The two fixed failure records have all flags false and no pipe
 * name.
 */
#include "pipe_probe/probe_result.h"

#include <string_view>

#include "common/json/string_literal.h"

namespace quorvane {
namespace {

using json::append_string_literal;

// Every member ends with a comma, so to_json writes the last member, pipe_name, by hand without
// one.
void append_member(std::string& out, std::string_view key, bool value) {
  append_string_literal(out, key);
  out += value ? ":true," : ":false,";
}

void append_member(std::string& out, std::string_view key,
                   const std::optional<std::string>& value) {
  append_string_literal(out, key);
  out += ':';
  if (value) {
    append_string_literal(out, *value);
  } else {
    out += "null";
  }
  out += ',';
}

// Starts from a default record, so pipe_name stays empty.
ProbeResult failed_without_pipe(std::string layer, std::string message) {
  ProbeResult result;
  result.set_error(std::move(layer), std::move(message));
  return result;
}

}  // namespace

void ProbeResult::set_error(std::string layer, std::string message) {
  // An earlier failure is never overwritten; a timeout recorded after a connect error keeps the
  // connect error.
  if (error_layer) return;
  error_layer = std::move(layer);
  error = std::move(message);
}

std::string to_json(const ProbeResult& result) {
  std::string out = "{";
  append_member(out, "ok", result.ok);
  append_member(out, "listener_ok", result.listener_ok);
  append_member(out, "client_connect_ok", result.client_connect_ok);
  append_member(out, "roundtrip_ok", result.roundtrip_ok);
  append_member(out, "timed_out", result.timed_out);
  append_member(out, "error_layer", result.error_layer);
  append_member(out, "error", result.error);
  append_string_literal(out, "pipe_name");
  out += ':';
  append_string_literal(out, result.pipe_name);
  out += '}';
  return out;
}

ProbeResult join_failure_result() { return failed_without_pipe("join", "probe worker join error"); }

ProbeResult busy_result() {
  return failed_without_pipe("busy", "another pipe probe is still running");
}

}  // namespace quorvane
