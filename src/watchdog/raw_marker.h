#pragma once
// The owner marker proxy_owner.json as the GUI writes it: one object whose members are all
// optional (null counts as absent), or an array of exactly the six values in member order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvane {

struct RawMarker {
  std::optional<std::int64_t> schema_version;
  std::optional<std::string> host;
  std::optional<std::int64_t> port;
  std::optional<std::string> proxy_server;
  std::optional<std::string> set_at;
  std::optional<std::int64_t> pid;
  friend bool operator==(const RawMarker&, const RawMarker&) = default;
};

// Nothing when the text is not usable as a marker: not one JSON object (or six-element array)
// surrounded only by JSON whitespace, a member given twice, or a member of the wrong JSON type
// (integers must be whole numbers in the signed 64-bit range). Members of other names are
// ignored. The values themselves are not judged here. The text must already be valid UTF-8.
std::optional<RawMarker> parse_raw_marker(std::string_view utf8_text);

// The same, with the reader's message (e.g. "duplicate field `port` at line 1 column 16") when
// the text is unusable; the message is for diagnostics only.
std::variant<RawMarker, std::string> read_raw_marker(std::string_view utf8_text);

}  // namespace quorvane
