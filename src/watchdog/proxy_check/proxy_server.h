#pragma once
// Reading the ProxyServer text of the Internet settings into host and port entries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

struct ProxyEntry {
  std::string host;  // may be empty in the bracketed form "[]:port"
  std::uint16_t port = 0;
  friend bool operator==(const ProxyEntry&, const ProxyEntry&) = default;
};

// One "host:port", "[host]:port" or either with an http://, https://, socks5:// or socks://
// prefix. Port 1 to 65535.
std::optional<ProxyEntry> parse_host_port(std::string_view text);

// A single address, or a per-protocol list "proto=addr" separated by ";" or white space.
// Empty when the text cannot be understood as a whole.
std::vector<ProxyEntry> parse_proxy_server(std::string_view text);

}  // namespace quorvane
