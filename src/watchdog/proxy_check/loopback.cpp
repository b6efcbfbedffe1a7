/*
 * Decides whether a host string names this machine. The text is lower-cased in full, then matched
 * exactly against a short list of names, or else checked as a four-part dotted quad that starts
 * with 127.
 */
#include "watchdog/proxy_check/loopback.h"

#include <array>
#include <string>

#include "watchdog/decimal.h"
#include "watchdog/proxy_check/unicode_text.h"

namespace quorvane {
namespace {

constexpr std::array<std::string_view, 4> kLoopbackNames = {"localhost", "loopback", "::1",
                                                            "0:0:0:0:0:0:0:1"};

bool is_loopback_ipv4(std::string_view text) {
  if (!text.starts_with("127.")) return false;
  int parts = 0;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    // When no dot is left, dot is npos, so the length is huge and substr takes the rest of the
    // text.
    const std::string_view part = text.substr(start, dot - start);
    if (++parts > 4 || !parse_decimal(part, 255)) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  // The dotted-quad check also runs on the lowered text. This is harmless, because digits, dots
  // and '+' are unchanged by lower-casing.
  const std::string lower = to_lower_full(host);
  for (const std::string_view name : kLoopbackNames) {
    if (lower == name) return true;
  }
  return is_loopback_ipv4(lower);
}

}  // namespace quorvane
