#pragma once
// The one number syntax of the watchdog's texts (ports, address parts, set_at fields).

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// An optional "+" then one or more ASCII decimal digits, leading zeros allowed, with a value of
// at most `max`. Anything else (a "-", other characters, a lone "+", the empty text) gives
// nothing.
inline std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t max) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace quorvane
