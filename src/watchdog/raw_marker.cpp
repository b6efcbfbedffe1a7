/*
 * Reads the owner marker JSON into a RawMarker by giving json::read_record one Field per member.
 * Each Field's lambda writes through read_nullable into the marker's optional, so null and absence
 * both leave it empty. read_raw_marker keeps the reader's error message, and parse_raw_marker
 * drops it.
 */
#include "watchdog/raw_marker.h"

#include "common/json/reader.h"
#include "common/json/record.h"

namespace quorvane {
namespace {

// The lambda holds a reference to out, so the Field must not outlive the RawMarker it fills.
json::Field integer_member(std::string_view name, std::optional<std::int64_t>& out) {
  return {name, json::Presence::Optional,
          [&out](json::Reader& r) { return json::read_nullable(r, out, json::read_i64); }};
}

json::Field text_member(std::string_view name, std::optional<std::string>& out) {
  return {name, json::Presence::Optional,
          [&out](json::Reader& r) { return json::read_nullable(r, out, json::read_string); }};
}

}  // namespace

std::variant<RawMarker, std::string> read_raw_marker(std::string_view utf8_text) {
  RawMarker marker;
  // These Fields bind to the local marker, so both have to live until read_record finishes.
  const json::Field fields[] = {
      integer_member("schema_version", marker.schema_version),
      text_member("host", marker.host),
      integer_member("port", marker.port),
      text_member("proxy_server", marker.proxy_server),
      text_member("set_at", marker.set_at),
      integer_member("pid", marker.pid),
  };
  json::Reader reader(utf8_text);
  // reader.finish() must also succeed, which is how text after the record, as in "{} x", makes the
  // read fail.
  if (!json::read_record(reader, "RawMarker", fields) || !reader.finish())
    return reader.error_text();
  return marker;
}

std::optional<RawMarker> parse_raw_marker(std::string_view utf8_text) {
  auto result = read_raw_marker(utf8_text);
  if (auto* marker = std::get_if<RawMarker>(&result)) return std::move(*marker);
  return std::nullopt;
}

}  // namespace quorvane
