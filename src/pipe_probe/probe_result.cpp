#include "pipe_probe/probe_result.h"

#include <cstdio>
#include <string_view>

namespace quorvane {
namespace {

// Quotation mark, reverse solidus and control characters are escaped; every other byte,
// UTF-8 sequences included, is copied as it is.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_member(std::string& out, std::string_view key, bool value) {
  append_json_string(out, key);
  out += value ? ":true," : ":false,";
}

void append_member(std::string& out, std::string_view key,
                   const std::optional<std::string>& value) {
  append_json_string(out, key);
  out += ':';
  if (value) {
    append_json_string(out, *value);
  } else {
    out += "null";
  }
  out += ',';
}

ProbeResult failed_without_pipe(std::string layer, std::string message) {
  ProbeResult result;
  result.set_error(std::move(layer), std::move(message));
  return result;
}

}  // namespace

void ProbeResult::set_error(std::string layer, std::string message) {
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
  append_json_string(out, "pipe_name");
  out += ':';
  append_json_string(out, result.pipe_name);
  out += '}';
  return out;
}

ProbeResult join_failure_result() { return failed_without_pipe("join", "probe worker join error"); }

ProbeResult busy_result() {
  return failed_without_pipe("busy", "another pipe probe is still running");
}

}  // namespace quorvane
