/*
 * Parses the Internet settings' ProxyServer text into host and port entries. parse_proxy_server
 * treats text without '=' as one address. Text with '=' is split into pieces at ';' and
 * White_Space, and the part after each piece's first '=' is parsed. Any bad piece empties the
 * whole result. parse_host_port trims the text, removes at most one lower-case scheme prefix and
 * picks the bracketed or plain form.
 */
#include "watchdog/proxy_check/proxy_server.h"

#include <array>
#include <limits>

#include "watchdog/decimal.h"
#include "watchdog/proxy_check/unicode_text.h"

namespace quorvane {
namespace {

constexpr std::array<std::string_view, 4> kSchemePrefixes = {"http://", "https://", "socks5://",
                                                             "socks://"};

std::string_view strip_scheme(std::string_view text) {
  for (const std::string_view prefix : kSchemePrefixes) {
    if (text.starts_with(prefix)) return text.substr(prefix.size());
  }
  return text;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  const auto value = parse_decimal(text, std::numeric_limits<std::uint16_t>::max());
  // The limit of 65535 rejects larger values, and port 0 is rejected separately.
  if (!value || *value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::optional<ProxyEntry> make_entry(std::string_view host, std::string_view port_text) {
  const auto port = parse_port(port_text);
  if (!port) return std::nullopt;
  return ProxyEntry{std::string(host), *port};
}

// "[host]:port": the host is kept as written, the port is all that follows the colon.
std::optional<ProxyEntry> parse_bracketed(std::string_view text) {
  const std::size_t close = text.find(']');
  // Requires a ':' straight after ']' followed by at least one character. "[::1]" and "[::1]7890"
  // fail here, and "[::1]:" fails later because its port text is empty.
  if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
    return std::nullopt;
  }
  // The host between the brackets is kept untrimmed and may be empty. The port text is not trimmed
  // either.
  return make_entry(text.substr(1, close - 1), text.substr(close + 2));
}

std::optional<ProxyEntry> parse_plain(std::string_view text) {
  // Splits at the last colon, so "::1:7890" gives host "::1" and port 7890.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = trim_white_space(text.substr(0, colon));
  // An empty host is refused in the plain form, for example ":7890".
  if (host.empty()) return std::nullopt;
  return make_entry(host, trim_white_space(text.substr(colon + 1)));
}

// Splits at ";" and at every White_Space code point; empty pieces are kept for the caller to skip.
std::vector<std::string_view> split_list(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  // next_code_point advances pos past the whole code point, while start marks where that code
  // point begins. A multi-byte separator is therefore cut out whole.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos);
    // For example, "a;;b" gives the pieces "a", "" and "b".
    if (c == U';' || is_white_space(c)) {
      pieces.push_back(text.substr(piece_start, start - piece_start));
      piece_start = pos;
    }
  }
  // The final piece is always pushed, and it is empty after a trailing separator.
  pieces.push_back(text.substr(piece_start));
  return pieces;
}

}  // namespace

std::optional<ProxyEntry> parse_host_port(std::string_view text) {
  const std::string_view rest = strip_scheme(trim_white_space(text));
  return rest.starts_with('[') ? parse_bracketed(rest) : parse_plain(rest);
}

std::vector<ProxyEntry> parse_proxy_server(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  // Without any '=', the whole trimmed text must be one address.
  if (trimmed.find('=') == std::string_view::npos) {
    auto entry = parse_host_port(trimmed);
    if (!entry) return {};
    return {std::move(*entry)};
  }
  std::vector<ProxyEntry> entries;
  for (std::string_view piece : split_list(trimmed)) {
    piece = trim_white_space(piece);
    if (piece.empty()) continue;
    // Only the first '=' splits, and the protocol name in front of it is never checked.
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return {};
    auto entry = parse_host_port(piece.substr(equals + 1));
    if (!entry) return {};
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace quorvane
